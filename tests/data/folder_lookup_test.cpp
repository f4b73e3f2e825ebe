// Looking files up in a real folder without listing it for every look-up,
// and seeing every change of the folder all the same.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "data/atomic_file.h"
#include "data/data_location.h"
#include "data/file_services.h"
#include "data_test_support.h"

namespace cw::data {
namespace {

using testing::TempDir;

// The real file system, counting the listings asked of it.
class CountingFileSystem final : public FileSystem {
 public:
  int lists = 0;
  Status open(const std::string& p, OpenMode m, std::unique_ptr<File>* out) override { return real_.open(p, m, out); }
  bool exists(const std::string& p) override { return real_.exists(p); }
  bool is_directory(const std::string& p) override { return real_.is_directory(p); }
  Status remove(const std::string& p) override { return real_.remove(p); }
  Status rename(const std::string& f, const std::string& t) override { return real_.rename(f, t); }
  Status list(const std::string& d, std::vector<std::string>* n) override {
    ++lists;
    return real_.list(d, n);
  }
  Status sync_dir(const std::string& d) override { return real_.sync_dir(d); }
  bool folder_stamp(const std::string& d, FolderStamp* out) override { return real_.folder_stamp(d, out); }

 private:
  PosixFileSystem real_;
};

void touch(const std::string& path) { std::ofstream(path) << "x"; }

// Where the name resolves to in the start folder ("" when not there).
std::string found(DataLocation& loc, const char* name) {
  std::string path;
  bool exists = false;
  EXPECT_TRUE(loc.resolve(Drive::kA, name, &path, &exists).ok());
  return exists ? path.substr(path.find_last_of('/') + 1) : "";
}

TEST(FolderLookup, ListsAFolderOnceWhileNothingChangesIt) {
  TempDir dir;
  for (int i = 0; i < 200; ++i) touch(dir.path() + "/F" + std::to_string(i) + ".TXT");
  touch(dir.path() + "/ES_IDENT.DBF");
  CountingFileSystem fs;
  DataLocation loc(fs, dir.path());
  for (int i = 0; i < 100; ++i) ASSERT_EQ(found(loc, "Es_ident.dbf"), "ES_IDENT.DBF");
  EXPECT_EQ(found(loc, "MISSING.DBF"), "");
  EXPECT_EQ(fs.lists, 1);
}

TEST(FolderLookup, PrefersTheExactSpellingThenTheFirstInByteOrder) {
  TempDir dir;
  for (const char* n : {"Es_Ident.dbf", "es_ident.dbf", "ES_IDENT.DBF"}) touch(dir.path() + "/" + n);
  PosixFileSystem fs;
  DataLocation loc(fs, dir.path());
  EXPECT_EQ(found(loc, "es_ident.dbf"), "es_ident.dbf");
  EXPECT_EQ(found(loc, "Es_Ident.dbf"), "Es_Ident.dbf");
  EXPECT_EQ(found(loc, "ES_IDENT.dbf"), "ES_IDENT.DBF");
}

TEST(FolderLookup, SeesWhatTheProgramCreatesRenamesAndErasesAtOnce) {
  TempDir dir;
  PosixFileSystem real;
  DataLocation loc(real, dir.path());
  EXPECT_EQ(found(loc, "00123.dbf"), "");  // the folder's listing is kept now
  // Each change follows the last within the same tick of the file system's
  // clock, so the folder's stamp alone may not tell.
  ASSERT_TRUE(write_file_atomically(loc.fs(), dir.path() + "/00123.DBF", [](File& f) {
                return f.write_at(0, "x", 1);
              }).ok());
  EXPECT_EQ(found(loc, "00123.dbf"), "00123.DBF");
  ASSERT_TRUE(loc.fs().rename(dir.path() + "/00123.DBF", dir.path() + "/00124.dbf").ok());
  EXPECT_EQ(found(loc, "00123.dbf"), "");
  EXPECT_EQ(found(loc, "00124.DBF"), "00124.dbf");
  ASSERT_TRUE(erase_file(loc, FileRef{Drive::kA, "00124.DBF"}).ok());
  EXPECT_EQ(found(loc, "00124.DBF"), "");
  std::unique_ptr<File> f;
  ASSERT_TRUE(loc.fs().open(dir.path() + "/NEW.NTX", OpenMode::kCreateNew, &f).ok());
  EXPECT_EQ(found(loc, "new.ntx"), "NEW.NTX");
}

TEST(FolderLookup, SeesAFileAnotherProgramAddedOnceTheFolderChanged) {
  TempDir dir;
  PosixFileSystem real;
  DataLocation loc(real, dir.path());
  EXPECT_EQ(found(loc, "OTHER.DBF"), "");
  touch(dir.path() + "/other.dbf");
  // The folder's time set a second on, as a later tick of the clock leaves it.
  struct stat st;
  ASSERT_EQ(::stat(dir.path().c_str(), &st), 0);
  timespec times[2] = {st.st_atim, st.st_mtim};
  times[1].tv_sec += 1;
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.path().c_str(), times, 0), 0);
  EXPECT_EQ(found(loc, "OTHER.DBF"), "other.dbf");
}

// The real file system whose folders never seem to change: every change
// made within one tick of the file system's clock.
class FrozenStampFileSystem final : public FileSystem {
 public:
  Status open(const std::string& p, OpenMode m, std::unique_ptr<File>* out) override { return real_.open(p, m, out); }
  bool exists(const std::string& p) override { return real_.exists(p); }
  bool is_directory(const std::string& p) override { return real_.is_directory(p); }
  Status remove(const std::string& p) override { return real_.remove(p); }
  Status rename(const std::string& f, const std::string& t) override { return real_.rename(f, t); }
  Status list(const std::string& d, std::vector<std::string>* n) override { return real_.list(d, n); }
  Status sync_dir(const std::string& d) override { return real_.sync_dir(d); }
  bool folder_stamp(const std::string&, FolderStamp* out) override {
    *out = FolderStamp{};
    return true;
  }

 private:
  PosixFileSystem real_;
};

// The start folder as it may be given, with a slash at the end (or two):
// the program's own changes are seen all the same, on drive A: and in B.
TEST(FolderLookup, SeesTheProgramsChangesWhateverTheFolderIsSpelled) {
  for (const char* tail : {"", "/", "//"}) {
    SCOPED_TRACE(tail);
    TempDir dir;
    ASSERT_EQ(::mkdir((dir.path() + "/B").c_str(), 0755), 0);
    FrozenStampFileSystem fs;
    DataLocation loc(fs, dir.path() + tail);
    for (Drive drive : {Drive::kA, Drive::kB}) {
      std::string path;
      bool exists = true;
      ASSERT_TRUE(loc.resolve(drive, "E7.DBF", &path, &exists).ok());
      ASSERT_FALSE(exists);  // the folder's listing is kept now
      ASSERT_TRUE(write_file_atomically(loc.fs(), path, [](File& f) { return f.write_at(0, "x", 1); }).ok());
      ASSERT_TRUE(loc.resolve(drive, "e7.dbf", &path, &exists).ok());
      EXPECT_TRUE(exists);
      ASSERT_TRUE(erase_file(loc, FileRef{drive, "E7.DBF"}).ok());
      ASSERT_TRUE(loc.resolve(drive, "E7.DBF", &path, &exists).ok());
      EXPECT_FALSE(exists);
    }
  }
}

}  // namespace
}  // namespace cw::data
