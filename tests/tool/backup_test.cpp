// claimwright-tool backup and restore: a backup restored into an empty
// folder is the data location byte for byte (drive B: included); a damaged
// archive, or one whose paths would leave the folder, restores nothing; a
// data location is restored over only with --force, its files put aside.
// The archives of the refusals are built by Python's tarfile, so the tool's
// reader is tested against a writer other than its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "data/mem_file.h"
#include "tests/tool/tool_fixture.h"
#include "tool/backup_archive.h"
#include "tool/backup_set.h"

namespace cw::tool {
namespace {

using namespace fixture;
namespace fs = std::filesystem;

// Every plain file below `dir`, by its path relative to it, with its bytes;
// the folders named in `skip` (at the top) are left out.
std::map<std::string, std::string> files_below(const std::string& dir, const std::vector<std::string>& skip = {}) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), dir).string();
    if (it.depth() == 0 && it->is_directory() && std::find(skip.begin(), skip.end(), rel) != skip.end()) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file()) out[rel] = slurp(it->path().string());
  }
  return out;
}

void save_settings(data::DataLocation& location, bool hard_disk) {
  data::MemVariables vars;
  ASSERT_TRUE(vars.set("X_HARD", hard_disk).ok());
  ASSERT_TRUE(vars.set("X_COMP", std::string("PAT ADJUSTING") + std::string(19, ' ')).ok());
  ASSERT_TRUE(vars.set("X_LINE", std::string(32, ' ')).ok());
  ASSERT_TRUE(vars.set("X_CODE", true).ok());
  ASSERT_TRUE(data::save_mem_file(location, data::FileRef{data::Drive::kA, "OWNER.MEM"}, vars, "X_*").ok());
}

class BackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.add_code("1001", "CA", "BASE CABINET", "LF", 120.5);
    folder.add_estimate("00123", 8, 5, 100, {{"01", "KITCHEN", "1001", 10, 3.35, 10}, {"02", "BATH", "", 1, 100, 0}});
    folder.add_estimate("00124", 0, 0, 0, {});
    save_settings(folder.areas().location(), true);
    scratch = fs::path(folder.path()).parent_path() / ("restore-" + fs::path(folder.path()).filename().string());
  }
  void TearDown() override { fs::remove_all(scratch); }

  DataFolder folder;
  fs::path scratch;  // beside the data folder
};

TEST_F(BackupTest, RestoredIntoAnEmptyFolderIsByteForByteTheDataLocation) {
  folder.write("SUMMARY.PRN", "a report printed to a file\r\n\f\r");
  const auto before = files_below(folder.path());
  Outcome b = run_tool(folder.path(), {"backup"});
  ASSERT_EQ(b.status, 0) << b.err;
  const auto made = files_below(folder.file("backups"));
  ASSERT_EQ(made.size(), 1u);
  const std::string archive = folder.file("backups/" + made.begin()->first);
  EXPECT_EQ(files_below(folder.path(), {"backups"}), before) << "a backup changes nothing of the data";

  // tar itself reads the archive: the files, then the manifest.
  Outcome listing = run_command(folder.path(), {"tar", "--zstd", "-tf", archive});
  ASSERT_EQ(listing.status, 0) << listing.err;
  std::vector<std::string> expected_names;
  for (const auto& [name, bytes] : before) expected_names.push_back(name);
  expected_names.push_back(kManifestName);
  EXPECT_EQ(lines_of(listing.out), expected_names);

  const std::string target = (scratch / "data").string();
  fs::create_directories(scratch);
  Outcome r = run_tool(folder.path(), {"restore", archive, "--data", target});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(files_below(target), before);
  EXPECT_NE(r.out.find("ES_COSTH.dbf: ok (1 record)"), std::string::npos) << "the check runs after: " << r.out;
}

TEST_F(BackupTest, DataOnDriveBIsBackedUpWithItsFolder) {
  // The same tables in B, the settings saying so at the top.
  fs::create_directories(scratch / "start" / "B");
  for (const auto& e : fs::directory_iterator(folder.path()))
    if (e.path().filename() != "OWNER.MEM") fs::copy(e.path(), scratch / "start" / "B" / e.path().filename());
  data::PosixFileSystem posix;
  data::DataLocation start(posix, (scratch / "start").string());
  save_settings(start, false);
  fs::path stray = scratch / "start" / "LEFT.PRN";  // a file at the top is kept too
  std::ofstream(stray) << "x";
  const auto before = files_below((scratch / "start").string());
  ASSERT_TRUE(before.count("B/00123.dbf"));

  const std::string archive = (scratch / "b.tar.zst").string();
  Outcome b = run_tool((scratch / "start").string(), {"backup", "-o", archive});
  ASSERT_EQ(b.status, 0) << b.err;
  Outcome r = run_tool(folder.path(), {"restore", archive, "--data", (scratch / "again").string()});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(files_below((scratch / "again").string()), before);
}

TEST_F(BackupTest, ADataLocationIsRestoredOverOnlyWithForceAndItsFilesPutAside) {
  // The archive in the data folder itself: not in the backup, and not put
  // aside by the restore that reads it.
  const std::string archive = folder.file("x.tar.zst");
  const auto backed_up = files_below(folder.path());
  ASSERT_EQ(run_tool(folder.path(), {"backup", "-o", archive}).status, 0);
  folder.add_estimate("00125", 0, 0, 0, {});  // work done after the backup
  auto now = files_below(folder.path());
  now.erase("x.tar.zst");

  Outcome refused = run_tool(folder.path(), {"restore", archive});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
  auto unchanged = files_below(folder.path());
  unchanged.erase("x.tar.zst");
  EXPECT_EQ(unchanged, now);

  Outcome r = run_tool(folder.path(), {"restore", archive, "--force"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  std::vector<std::string> aside;
  for (const auto& e : fs::directory_iterator(folder.path()))
    if (e.is_directory()) aside.push_back(e.path().filename().string());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(aside[0].rfind("replaced-", 0), 0u) << aside[0];
  auto restored = files_below(folder.path(), {aside[0]});
  EXPECT_EQ(restored.erase("x.tar.zst"), 1u) << "the archive stays where it was";
  EXPECT_EQ(restored, backed_up);
  EXPECT_EQ(files_below(folder.file(aside[0])), now) << "the files that were there are kept whole";
}

// An archive of `entries` (name, kind, contents or link target) written by
// Python's tarfile with gzip, with a manifest that lists the plain files
// (and `extra_listed`) as the tool writes it, so that only what is under
// test is wrong.
std::string python_archive(const std::string& dir, const std::string& name, const std::string& entries_py) {
  const std::string script = R"(
import hashlib, io, sys, tarfile
entries = )" + entries_py + R"(
lines = ["claimwright backup 1", "taken 2026-12-25 14:03"]
with tarfile.open(sys.argv[1], "w:gz", format=tarfile.USTAR_FORMAT) as t:
    for name, kind, data in entries:
        info = tarfile.TarInfo(name)
        if kind == "file":
            info.size = len(data)
            t.addfile(info, io.BytesIO(data))
            lines.append("file %d %s %s" % (len(data), hashlib.sha256(data).hexdigest(), name))
        else:
            info.type = {"symlink": tarfile.SYMTYPE, "hardlink": tarfile.LNKTYPE, "device": tarfile.CHRTYPE,
                         "folder": tarfile.DIRTYPE}[kind]
            if kind in ("symlink", "hardlink"):
                info.linkname = data.decode()
            t.addfile(info)
    m = ("\n".join(lines) + "\n").encode()
    info = tarfile.TarInfo(")" + std::string(kManifestName) + R"(")
    info.size = len(m)
    t.addfile(info, io.BytesIO(m))
)";
  const std::string path = dir + "/" + name;
  python(dir, script, {path});
  return path;
}

TEST_F(BackupTest, ArchivesWithPathsThatLeaveTheFolderOrLinksRestoreNothing) {
  fs::create_directories(scratch);
  const std::string good = R"(("OWNER.MEM", "file", b"settings"), )";
  const struct {
    const char* entries;
    const char* named;
  } cases[] = {
      {R"(("../x", "file", b"outside"))", "\"../x\", a path that leaves the folder"},
      {R"(("B/../../x", "file", b"outside"))", "\"B/../../x\", a path that leaves the folder"},
      {R"(("/tmp/x", "file", b"outside"))", "\"/tmp/x\", an absolute path"},
      {R"(("sub/x", "file", b"elsewhere"))", "\"sub/x\", not a file of a data location"},
      {R"(("ES_IDENT.dbf", "symlink", b"/etc/passwd"))", "\"ES_IDENT.dbf\", a link"},
      {R"(("ES_IDENT.dbf", "hardlink", b"OWNER.MEM"))", "\"ES_IDENT.dbf\", a link"},
      {R"(("tty", "device", b""))", "\"tty\", a device"},
      {R"(("B", "folder", b""))", "\"B/\", a folder"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entries);
    const std::string archive =
        python_archive(scratch.string(), "bad" + std::to_string(++n) + ".tar.gz", "[" + good + c.entries + "]");
    const std::string target = (scratch / ("t" + std::to_string(n))).string();
    Outcome r = run_tool(folder.path(), {"restore", archive, "--data", target});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing was restored"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(target)) << "a refused archive creates nothing";
  }
  EXPECT_FALSE(fs::exists(scratch / "x"));
  EXPECT_FALSE(fs::exists("/tmp/x") && slurp("/tmp/x") == "outside");
  // The same writer's archive without the bad entry is restored.
  const std::string fine = python_archive(scratch.string(), "fine.tar.gz", "[" + good + "]");
  Outcome r = run_tool(folder.path(), {"restore", fine, "--data", (scratch / "fine").string()});
  EXPECT_EQ(slurp((scratch / "fine" / "OWNER.MEM").string()), "settings") << r.out << r.err;
}

TEST_F(BackupTest, AnArchiveWithOneByteChangedRestoresNothing) {
  fs::create_directories(scratch);
  const std::string archive = (scratch / "x.tar.zst").string();
  ASSERT_EQ(run_tool(folder.path(), {"backup", "-o", archive}).status, 0);
  const std::string whole = slurp(archive);
  // One byte at a time at several places of the compressed stream: in the
  // files, in the end of the tar, in the checksum at the end of the frame.
  for (size_t at : {whole.size() / 5, whole.size() / 2, whole.size() - 40, whole.size() - 2}) {
    SCOPED_TRACE(at);
    std::string bytes = whole;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
    const std::string damaged = (scratch / "damaged.tar.zst").string();
    std::ofstream(damaged, std::ios::binary) << bytes;
    const std::string target = (scratch / "t").string();
    Outcome r = run_tool(folder.path(), {"restore", damaged, "--data", target});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.err.find("nothing was restored"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(target));
  }
  // One byte of one file's contents changed, the manifest left as it was:
  // the message names that file.
  const std::string changed = python_archive(scratch.string(), "changed.tar.gz", R"([("OWNER.MEM", "file", b"settings")])");
  const std::string script = R"(
import io, sys, tarfile
src = tarfile.open(sys.argv[1])
with tarfile.open(sys.argv[2], "w:gz", format=tarfile.USTAR_FORMAT) as out:
    for m in src.getmembers():
        data = src.extractfile(m).read()
        if m.name == "OWNER.MEM":
            data = b"sattings"
        out.addfile(m, io.BytesIO(data))
)";
  const std::string edited = (scratch / "edited.tar.gz").string();
  python(scratch.string(), script, {changed, edited});
  Outcome r = run_tool(folder.path(), {"restore", edited, "--data", (scratch / "t").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("OWNER.MEM is damaged: its contents differ from the manifest's SHA-256"), std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(scratch / "t"));
}

TEST(BackupNames, NamedByTheClockAndTheNewestKept) {
  EXPECT_EQ(backup_name(Date{2026, 12, 25}, TimeOfDay{14, 3}, 1), "claimwright-2026-12-25-1403.tar.zst");
  EXPECT_EQ(backup_name(Date{2026, 1, 5}, TimeOfDay{0, 0}, 2), "claimwright-2026-01-05-0000-2.tar.zst");
  const std::vector<std::string> names{
      "claimwright-2026-12-25-1403.tar.zst",   "claimwright-2026-12-24-2359.tar.gz",
      "claimwright-2026-12-25-1403-2.tar.zst", "claimwright-2026-12-25-1403-10.tar.zst",
      "claimwright-2025-12-31-0900.tar.zst",   "notes.txt",
      "claimwright-2026-12-25-14.tar.zst",     "claimwright-2026-12-25-1403.tar.zst.tmp",
  };
  EXPECT_EQ(backups_beyond(names, 3),
            (std::vector<std::string>{"claimwright-2025-12-31-0900.tar.zst", "claimwright-2026-12-24-2359.tar.gz"}));
  EXPECT_EQ(backups_beyond(names, 10), std::vector<std::string>{});
}

TEST_F(BackupTest, KeepRemovesAllButTheNewestBackups) {
  fs::create_directories(folder.file("backups"));
  for (const char* old : {"claimwright-2020-01-01-0000.tar.zst", "claimwright-2020-01-02-0000.tar.zst"})
    std::ofstream(folder.file(std::string("backups/") + old)) << "old";
  std::ofstream(folder.file("backups/notes.txt")) << "mine";
  Outcome b = run_tool(folder.path(), {"backup", "--keep", "2"});
  ASSERT_EQ(b.status, 0) << b.err;
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(folder.file("backups"))) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  ASSERT_EQ(left.size(), 3u);
  EXPECT_EQ(left[0], "claimwright-2020-01-02-0000.tar.zst");
  EXPECT_EQ(left[1].rfind("claimwright-20", 0), 0u);
  EXPECT_EQ(left[2], "notes.txt");
}

}  // namespace
}  // namespace cw::tool
