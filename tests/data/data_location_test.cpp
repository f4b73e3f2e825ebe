// The data location (current folder as drive A:, folder B as drive B:),
// file names with drives, and the copy, erase and exists services.
#include <gtest/gtest.h>

#include <cerrno>

#include "data/file_services.h"
#include "schema/layouts.h"
#include "tests/support/crash_file_system.h"
#include "data_test_support.h"

namespace cw::data {
namespace {

using testing::MemoryData;

// The steps build on one another: drive B is asked for first while its folder is missing, then
// after it is made, and only then is the default drive moved about. Drive A is the location's own
// folder, and B is a folder inside it.
TEST(DataLocation, DrivesAndTheDefaultDrive) {
  MemoryData d;
  std::string folder;
  ASSERT_OK(d.location.folder(Drive::kA, &folder));
  EXPECT_EQ(folder, "run");
  // Asked before make_directory, so this is the not-ready case: an I/O error that maps to the DOS
  // drive code, not a file-not-found.
  Status st = d.location.folder(Drive::kB, &folder);
  EXPECT_EQ(st.code(), Status::Code::kIoError);
  EXPECT_EQ(dos_error_code(st), kDosDriveNotReady);
  d.fs.make_directory("run/b");  // the folder's case does not matter either
  ASSERT_OK(d.location.folder(Drive::kB, &folder));
  EXPECT_EQ(folder, "run/b");

  struct Case {
    const char* letter;
    bool ok;
    Drive now;
  };
  // The cases run in order on one location, and `now` is the default after each call. The empty
  // text returns to A after B, and the refused "C" and "AB" must leave the A chosen just before
  // them.
  const Case cases[] = {{"B", true, Drive::kB}, {"", true, Drive::kA}, {"b:", true, Drive::kB},
                        {"A", true, Drive::kA}, {"C", false, Drive::kA}, {"AB", false, Drive::kA}};
  for (const auto& c : cases) {
    EXPECT_EQ(d.location.set_default_drive(c.letter).ok(), c.ok) << c.letter;
    EXPECT_EQ(d.location.default_drive(), c.now) << c.letter;
  }
  ASSERT_OK(d.location.set_default_drive("B"));
  std::string path;
  // Starts out true so that the check below proves resolve() wrote false. A missing file is no
  // error: the path still comes back, naming where the file would be.
  bool exists = true;
  ASSERT_OK(d.location.resolve(Drive::kDefault, "X.DBF", &path, &exists));
  EXPECT_EQ(path, "run/b/X.DBF");
  EXPECT_FALSE(exists);
  ASSERT_OK(d.location.resolve(Drive::kA, "X.DBF", &path, &exists));
  EXPECT_EQ(path, "run/X.DBF");
}

TEST(DataLocation, LookupIgnoresCaseAndPrefersTheExactSpelling) {
  MemoryData d;
  d.fs.set_contents("run/ES_IDENT.DBF", "1");
  std::string path;
  bool exists = false;
  ASSERT_OK(d.location.resolve(Drive::kDefault, "Es_ident.dbf", &path, &exists));
  EXPECT_TRUE(exists);
  EXPECT_EQ(path, "run/ES_IDENT.DBF");
  // The file system keeps both spellings as separate files, so from here on a lookup that ignores
  // case has two candidates.
  d.fs.set_contents("run/Es_ident.dbf", "2");
  ASSERT_OK(d.location.resolve(Drive::kDefault, "Es_ident.dbf", &path, &exists));
  EXPECT_EQ(path, "run/Es_ident.dbf");
  // Matches both files but neither exactly. The names first differ at their second letter, and 'S'
  // (0x53) sorts before 's' (0x73), so ES_IDENT.DBF is chosen.
  ASSERT_OK(d.location.resolve(Drive::kDefault, "es_IDENT.Dbf", &path, &exists));
  EXPECT_EQ(path, "run/ES_IDENT.DBF") << "no exact match: the first in byte order";
}

TEST(FileRef, DriveIsParsedOffAndTheRestChecked) {
  struct Case {
    const char* text;
    bool ok;
    Drive drive;
    const char* name;
  };
  // Refused are an unknown drive, path separators, a second colon, a long extension, a second dot
  // and an empty stem. Trailing blanks are dropped, as "REPORT.PRN  " shows.
  const Case cases[] = {
      {"B:OWNER.MEM", true, Drive::kB, "OWNER.MEM"}, {"a:owner.mem", true, Drive::kA, "owner.mem"},
      {"OWNER.MEM", true, Drive::kDefault, "OWNER.MEM"}, {"REPORT.PRN  ", true, Drive::kDefault, "REPORT.PRN"},
      {"C:OWNER.MEM", false, Drive::kDefault, ""},     {"B:../X", false, Drive::kDefault, ""},
      {"B:\\X", false, Drive::kDefault, ""},           {"A:B:X", false, Drive::kDefault, ""},
      {"X.TOOLONG", false, Drive::kDefault, ""},       {"X.Y.Z", false, Drive::kDefault, ""},
      {".MEM", false, Drive::kDefault, ""},            {"/etc/passwd", false, Drive::kDefault, ""},
  };
  for (const auto& c : cases) {
    FileRef ref;
    Status st = parse_file_ref(c.text, &ref);
    EXPECT_EQ(st.ok(), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_EQ(st.code(), Status::Code::kInvalid) << c.text;
      // For a refused text the drive and name in the table are only fillers, so they are not
      // compared.
      continue;
    }
    EXPECT_EQ(ref.drive, c.drive) << c.text;
    EXPECT_EQ(ref.name, c.name) << c.text;
  }
}

TEST(FileServices, CopyEraseExists) {
  MemoryData d;
  d.fs.make_directory("run/B");
  // The length is given because the text holds a NUL: 8 letters, the NUL and 0x1A make 10 bytes. A
  // copy that stopped at either special byte would fail the comparison below.
  d.fs.set_contents("run/B/OWNER.MEM", std::string("settings\0\x1a", 10));
  d.fs.set_contents("run/owner.mem", "old");
  FileRef b, a;
  ASSERT_OK(parse_file_ref("B:OWNER.MEM", &b));
  ASSERT_OK(parse_file_ref("A:OWNER.MEM", &a));
  ASSERT_OK(copy_file(d.location, b, a));
  EXPECT_EQ(d.fs.contents("run/owner.mem"), std::string("settings\0\x1a", 10)) << "the existing file, found by case";
  EXPECT_FALSE(d.fs.exists("run/OWNER.MEM"));
  EXPECT_TRUE(testing::scratch_files(d.fs, "run").empty());

  EXPECT_TRUE(file_exists(d.location, FileRef{Drive::kA, "OWNER.mem"}));
  ASSERT_OK(erase_file(d.location, FileRef{Drive::kA, "OWNER.MEM"}));
  EXPECT_FALSE(file_exists(d.location, FileRef{Drive::kA, "OWNER.MEM"}));
  EXPECT_OK(erase_file(d.location, FileRef{Drive::kA, "OWNER.MEM"})) << "a missing file is passed over";

  // A missing source raises the prompt; the target is not created.
  testing::ScriptedOpenErrors prompt({false});
  // `a` was erased above, so its absence afterwards shows that the failed copy created no target.
  EXPECT_EQ(copy_file(d.location, FileRef{Drive::kA, "NONE.MEM"}, a, &prompt).code(), Status::Code::kNotFound);
  EXPECT_EQ(prompt.asked.at(0), std::make_pair(std::string("A:NONE.MEM"), kDosFileNotFound));
  EXPECT_FALSE(file_exists(d.location, a));
  d.fs.remove_directory("run/B");
  EXPECT_FALSE(file_exists(d.location, b)) << "a drive that is not ready holds nothing";
}

TEST(FileServices, AnErasedEstimateStaysErasedAfterAPowerCut) {
  CrashFileSystem fs;
  fs.make_directory("run");
  DataLocation location(fs, "run");
  FixedClock clock{Date{2026, 12, 22}};
  WorkAreas areas(location, clock);
  ASSERT_OK(ensure_master_tables(areas));
  ASSERT_OK(create_estimate_files(areas, "E1"));
  // Makes the new files durable before the deletion. No settle() follows the deletion, so
  // delete_estimate_files() has to make its own work last through the cut.
  fs.settle();
  ASSERT_OK(delete_estimate_files(location, "E1"));
  std::mt19937 rng(1);
  fs.power_cut(CrashFileSystem::Survival::kNothing, rng);
  EXPECT_FALSE(fs.exists("run/E1.dbf"));
  EXPECT_FALSE(fs.exists("run/E1.ntx"));
  EXPECT_TRUE(fs.exists("run/SAMPLE.dbf"));
}

TEST(FileServices, InterruptedCopyLeavesTheOldTarget) {
  MemoryFileSystem mem;
  FaultyFileSystem faulty(mem);
  mem.set_contents("run/SRC.DBF", "new contents");
  mem.set_contents("run/DST.DBF", "old contents");
  DataLocation loc(faulty, "run");
  // Fails the first write, the first sync and the first rename in turn. All three rounds share one
  // target, which must keep its old bytes, with no scratch file left behind. The checks read `mem`
  // directly, beneath the faulty layer.
  for (auto op : {FaultyFileSystem::Op::kWrite, FaultyFileSystem::Op::kSync, FaultyFileSystem::Op::kRename}) {
    faulty.fail_at(op, 1);
    EXPECT_FALSE(copy_file(loc, FileRef{Drive::kA, "SRC.DBF"}, FileRef{Drive::kA, "DST.DBF"}).ok());
    faulty.disarm();
    EXPECT_EQ(mem.contents("run/DST.DBF"), "old contents");
    EXPECT_TRUE(testing::scratch_files(mem, "run").empty());
  }
  // With the faults disarmed the same copy goes through, so the failures above came from the
  // injected faults and left nothing that blocks a later copy.
  ASSERT_OK(copy_file(loc, FileRef{Drive::kA, "SRC.DBF"}, FileRef{Drive::kA, "DST.DBF"}));
  EXPECT_EQ(mem.contents("run/DST.DBF"), "new contents");
}

TEST(DosErrorCode, FromStatus) {
  struct Case {
    Status st;
    int code;
  };
  // A NotFound carries the file code unless it is given another, which passes through unchanged.
  // An IoError is translated from its errno, so ENOSPC becomes disk full and EIO the general
  // failure.
  const Case cases[] = {
      {Status::NotFound("x"), kDosFileNotFound},
      {Status::NotFound("x", kDosPathNotFound), kDosPathNotFound},
      {Status::IoError("x", ENOMEDIUM), kDosDriveNotReady},
      {Status::IoError("x", EACCES), kDosAccessDenied},
      {Status::IoError("x", EROFS), kDosWriteProtected},
      {Status::IoError("x", ENOSPC), kDosDiskFull},
      {Status::IoError("x", EMFILE), kDosTooManyOpenFiles},
      {Status::IoError("x", EIO), kDosGeneralFailure},
  };
  // Every case has the message "x", so the errno is printed too, to tell the I/O cases apart.
  for (const auto& c : cases) EXPECT_EQ(dos_error_code(c.st), c.code) << c.st.message() << " " << c.st.os_error();
}

}  // namespace
}  // namespace cw::data
