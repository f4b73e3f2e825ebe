// Scratch files on a real disk: every whole-file write goes to a file that
// is created new under a name no one can know, so a symbolic link planted in
// the data folder can neither catch the write nor end up in the target's
// place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "data/atomic_file.h"
#include "data/file_services.h"
#include "schema/layouts.h"
#include "data/mem_file.h"
#include "tests/data/data_test_support.h"
#include "tests/support/file_bytes.h"

namespace cw::data {
namespace {

using testing::MemoryData;
using testing::TempDir;

bool is_regular_file(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A folder outside the data location with a file that must stay as it is,
// and links to it planted in the data folder under the scratch names an
// attacker could expect ("NAME.tmp", in the letter cases the program uses).
struct PlantedLinks {
  TempDir data, outside;
  std::string victim = outside.path() + "/precious";
  std::vector<std::string> targets;

  explicit PlantedLinks(std::vector<std::string> names) : targets(std::move(names)) {
    std::ofstream(victim) << "keep me";
    for (const auto& n : targets) {
      for (const std::string& spelled : {n + ".tmp", n + ".TMP"}) {
        EXPECT_EQ(::symlink(victim.c_str(), (data.path() + "/" + spelled).c_str()), 0) << spelled;
      }
    }
  }
  void expect_untouched() const {
    EXPECT_EQ(cw::testing::file_bytes(victim), "keep me");
    for (const auto& n : targets) {
      const std::string path = data.path() + "/" + n;
      EXPECT_TRUE(is_regular_file(path)) << n << " must be a file of its own, not a link";
    }
  }
};

TEST(ScratchFiles, PlantedLinksCatchNoWriteOfTheProgram) {
  PlantedLinks links({"ES_IDENT.dbf", "Es_estx.ntx", "ES_COSTH.dbf", "Es_costx.ntx", "SAMPLE.dbf", "OWNER.MEM",
                      "COPY.MEM"});
  PosixFileSystem fs;
  DataLocation location(fs, links.data.path());
  FixedClock clock{Date{2026, 12, 22}};
  WorkAreas areas(location, clock);
  ASSERT_OK(ensure_master_tables(areas));  // new tables, their indexes, SAMPLE

  // A pack and a reindex rewrite the table and its index whole.
  ASSERT_OK(areas.use("ES_COSTH", "Es_costx"));
  Table& t = *areas.current();
  ASSERT_OK(t.append_blank());
  ASSERT_OK(t.replace("COSTCODE", "0100"));
  ASSERT_OK(t.delete_record());
  ASSERT_OK(t.pack());
  ASSERT_OK(t.build_index("Costcode", "Es_costx"));
  ASSERT_OK(areas.close_all());

  MemVariables vars;
  ASSERT_OK(vars.set("X_COMP", std::string("ACME")));
  ASSERT_OK(save_mem_file(location, FileRef{Drive::kDefault, "OWNER"}, vars, "X_*"));
  ASSERT_OK(copy_file(location, FileRef{Drive::kDefault, "OWNER.MEM"}, FileRef{Drive::kDefault, "COPY.MEM"}));

  links.expect_untouched();
  EXPECT_EQ(testing::scratch_files(fs, links.data.path()).size(), links.targets.size())
      << "only the planted links are left";
}

TEST(ScratchFiles, EachIsNewUnderItsOwnNameAndNeverOpensAnExistingEntry) {
  TempDir dir;
  PosixFileSystem fs;
  const std::string target = dir.path() + "/X.DBF";
  std::set<std::string> names;
  for (int i = 0; i < 3; ++i) {
    std::string scratch;
    std::unique_ptr<File> f;
    ASSERT_OK(create_scratch_beside(fs, target, &scratch, &f));
    EXPECT_EQ(scratch.rfind(target + ".", 0), 0u) << scratch << ": beside the target, in its folder";
    names.insert(scratch);
  }
  EXPECT_EQ(names.size(), 3u);

  // A new file is never opened over an entry that is there, a link to a
  // file (followed it would write there) or a dangling one (followed it
  // would create a file where it points).
  const std::string victim = dir.path() + "/victim", dangling_to = dir.path() + "/made";
  std::ofstream(victim) << "keep me";
  ASSERT_EQ(::symlink(victim.c_str(), (dir.path() + "/link").c_str()), 0);
  ASSERT_EQ(::symlink(dangling_to.c_str(), (dir.path() + "/dangling").c_str()), 0);
  for (const char* name : {"victim", "link", "dangling"}) {
    std::unique_ptr<File> f;
    const Status st = fs.open(dir.path() + "/" + name, OpenMode::kCreateNew, &f);
    EXPECT_EQ(st.code(), Status::Code::kIoError) << name;
    EXPECT_EQ(st.os_error(), EEXIST) << name;
  }
  EXPECT_EQ(cw::testing::file_bytes(victim), "keep me");
  EXPECT_FALSE(std::filesystem::exists(dangling_to));
}

TEST(ScratchFiles, ThoseACrashLeftAreSweptAtStartUpAndNoOtherFile) {
  MemoryData d;
  const std::vector<std::string> left = {"ES_IDENT.dbf.Ab3dE5fG7hJ9.tmp", "OWNER.MEM.000000000000.tmp"};
  const std::vector<std::string> kept = {"NOTES.tmp", "ES_IDENT.dbf.tmp", "A.Ab3dE5fG7hJ.tmp", "A.Ab3dE5fG7h-9.tmp",
                                         "A.Ab3dE5fG7hJ9.txt"};
  for (const auto& n : left) d.fs.set_contents("run/" + n, "half a file");
  for (const auto& n : kept) d.fs.set_contents("run/" + n, "the user's");
  ASSERT_OK(ensure_master_tables(d.areas));
  for (const auto& n : left) EXPECT_FALSE(d.fs.exists("run/" + n)) << n;
  for (const auto& n : kept) EXPECT_EQ(d.fs.contents("run/" + n), "the user's") << n;
}

}  // namespace
}  // namespace cw::data
