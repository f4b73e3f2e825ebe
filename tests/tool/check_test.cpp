// claimwright-tool check: a whole folder passes; a damaged or outdated
// index is found and rebuilt by --repair; a damaged table is reported and
// left as it is.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "data/mem_file.h"
#include "tests/data/data_test_support.h"

#include "tests/tool/tool_fixture.h"
#include "tool/progress_bar.h"

namespace cw::tool {
namespace {

using namespace fixture;

// The verdict line of `file`, "" when there is none.
std::string line_for(const std::string& out, const std::string& file) {
  for (const auto& l : lines_of(out))
    if (l.rfind(file + ": ", 0) == 0) return l.substr(file.size() + 2);
  return "";
}

class CheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.add_code("1001", "CA", "BASE CABINET", "LF", 120.5);
    folder.add_estimate("00123", 8, 5, 100, {{"01", "KITCHEN", "1001", 10, 3.35, 10}, {"02", "BATH", "", 1, 100, 0}});
    folder.add_estimate("00124", 0, 0, 0, {});
  }
  DataFolder folder;
};

TEST_F(CheckTest, AWholeFolderPassesWithOneLinePerFile) {
  Outcome r = run_tool(folder.path(), {"check"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const auto lines = lines_of(r.out);
  // OWNER.MEM, four master tables and their indexes, SAMPLE, two estimates with indexes.
  EXPECT_EQ(lines.size(), 1u + 8 + 1 + 4) << r.out;
  for (const auto& l : lines) EXPECT_NE(l.find(": "), std::string::npos) << l;
  EXPECT_EQ(line_for(r.out, "00123.dbf"), "ok (2 records)");
  EXPECT_EQ(line_for(r.out, "00123.ntx"), "ok");
  EXPECT_EQ(line_for(r.out, "ES_COSTH.dbf"), "ok (1 record)");
  EXPECT_EQ(line_for(r.out, "OWNER.MEM"), "not there yet: the program asks for the settings when it next starts");
  EXPECT_EQ(r.out.find('\033'), std::string::npos) << "no progress bar when the output is not a terminal";

  // The same with the folder named, from elsewhere.
  Outcome named = run_tool("/", {"check", folder.path()});
  EXPECT_EQ(named.status, 0);
  EXPECT_EQ(named.out, r.out);
}

TEST_F(CheckTest, IndexFaultsAreFoundAndRepaired) {
  // Three kinds of fault: bytes damaged inside the cost code index, an
  // estimate index left out of step with its table (a line changed while
  // the index was not updated), and a missing index.
  std::string ntx = folder.read("Es_costx.ntx");
  for (size_t i = 1024; i < ntx.size(); ++i) ntx[i] = '\x7F';
  folder.write("Es_costx.ntx", ntx);
  std::string dbf = folder.read("00123.dbf");
  const size_t phase = dbf.find("01KITCHEN");
  ASSERT_NE(phase, std::string::npos);
  dbf.replace(phase, 2, "09");
  folder.write("00123.dbf", dbf);
  std::remove(folder.file("00124.ntx").c_str());

  Outcome r = run_tool(folder.path(), {"check"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(line_for(r.out, "Es_costx.ntx"), "damaged");
  EXPECT_EQ(line_for(r.out, "00123.ntx"), "does not match its table (2 entries for 2 records, 1 out of place)");
  EXPECT_EQ(line_for(r.out, "00124.ntx"), "missing");
  EXPECT_EQ(line_for(r.out, "00123.dbf"), "ok (2 records)");
  EXPECT_NE(r.err.find("3 files are not whole"), std::string::npos) << r.err;

  const std::string table_before = folder.read("00123.dbf");
  r = run_tool(folder.path(), {"check", "--repair"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(line_for(r.out, "Es_costx.ntx"), "damaged; rebuilt");
  EXPECT_EQ(line_for(r.out, "00124.ntx"), "missing; rebuilt");
  EXPECT_EQ(folder.read("00123.dbf").substr(32), table_before.substr(32)) << "records untouched";

  r = run_tool(folder.path(), {"check"});
  EXPECT_EQ(r.status, 0) << r.out;
  // The program's own open of the repaired index: the changed line is now
  // in its place in key order.
  data::Table* t = nullptr;
  ASSERT_TRUE(folder.areas().use("00123", "00123").ok());
  t = folder.areas().current();
  EXPECT_EQ(t->text("PHASE"), "02");
  ASSERT_TRUE(t->skip(1).ok());
  EXPECT_EQ(t->text("PHASE"), "09");
  ASSERT_TRUE(folder.areas().close_all().ok());
}

TEST_F(CheckTest, AnInterruptedDeletionIsLeftForTheProgramToFinish) {
  // The table was cut off between marking a line deleted and packing: its
  // header says its index may be stale, and a record carries the mark.
  std::string dbf = folder.read("00123.dbf");
  const size_t header = static_cast<unsigned char>(dbf[8]) | static_cast<unsigned char>(dbf[9]) << 8;
  dbf[20] = static_cast<char>(dbf[20] | 1);
  dbf[header] = '*';
  folder.write("00123.dbf", dbf);
  Outcome r = run_tool(folder.path(), {"check", "--repair"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(line_for(r.out, "00123.dbf"), "ok (2 records, 1 marked deleted)");
  EXPECT_EQ(line_for(r.out, "00123.ntx"),
            "may have missed the last changes to its table (the program was interrupted); not rebuilt: an interrupted "
            "deletion is pending, which the program completes when it next opens 00123.dbf");
  EXPECT_EQ(folder.read("00123.dbf"), dbf);
  // As the program opens it: the deletion is finished, the index rebuilt.
  ASSERT_TRUE(folder.areas().use("00123", "00123").ok());
  EXPECT_EQ(folder.areas().current()->record_count(), 1u);
  ASSERT_TRUE(folder.areas().close_all().ok());
  r = run_tool(folder.path(), {"check"});
  EXPECT_EQ(r.status, 0) << r.out;
}

TEST_F(CheckTest, RecordsPastTheCountAreReportedAndARepairSaysSo) {
  // The record count lowered by one (bytes 4-7): the second line lies past it.
  std::string dbf = folder.read("00123.dbf");
  dbf[4] = '\x01';
  folder.write("00123.dbf", dbf);
  const std::string past =
      "holds 1 whole record past its record count of 1: either a change cut off before its commit point (by a crash "
      "or a failed write) or a damaged record count; the program reads only the 1 counted record";
  Outcome r = run_tool(folder.path(), {"check"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(line_for(r.out, "00123.dbf"), past) << r.out;
  EXPECT_EQ(line_for(r.out, "00123.ntx"), "describes 2 records, its table has 1");

  r = run_tool(folder.path(), {"check", "--repair"});
  EXPECT_EQ(r.status, 1) << "the evidence is never passed over in silence";
  EXPECT_EQ(line_for(r.out, "00123.dbf"), past);
  EXPECT_EQ(line_for(r.out, "00123.ntx"),
            "describes 2 records, its table has 1; rebuilt for the 1 counted record, not for the 1 record past the "
            "count");
  r = run_tool(folder.path(), {"check"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(line_for(r.out, "00123.dbf"), past) << "the records past the count are still there";
  EXPECT_EQ(line_for(r.out, "00123.ntx"), "ok");
}

TEST_F(CheckTest, AMissingMasterTableIsNamedAndARepairMakesItEmptySayingSo) {
  std::remove(folder.file("ES_COSTH.dbf").c_str());
  Outcome r = run_tool(folder.path(), {"check"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(line_for(r.out, "ES_COSTH.dbf"), "missing");
  EXPECT_FALSE(std::filesystem::exists(folder.file("ES_COSTH.dbf"))) << "a check makes nothing";

  r = run_tool(folder.path(), {"check", "--repair"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(line_for(r.out, "ES_COSTH.dbf"), "missing; created empty");
  EXPECT_EQ(line_for(r.out, "Es_costx.ntx"), "created with its table");
  r = run_tool(folder.path(), {"check"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(line_for(r.out, "ES_COSTH.dbf"), "ok (0 records)");
}

// A copy of the data on media that take no writes: a tmpfs mounted read-only
// where the tests may mount one (as root), else a folder without write
// permission.
class ReadOnlyCopy {
 public:
  explicit ReadOnlyCopy(const std::string& from) {
    path_ = dir_.path() + "/ro";
    std::filesystem::create_directory(path_);
    mounted_ = ::geteuid() == 0 && run("mount -t tmpfs -o size=8m tmpfs " + fixture::quoted(path_));
    std::filesystem::copy(from, path_, std::filesystem::copy_options::recursive);
    if (mounted_) {
      EXPECT_TRUE(run("mount -o remount,ro " + fixture::quoted(path_)));
    } else {
      for (const auto& e : std::filesystem::directory_iterator(path_))
        std::filesystem::permissions(e.path(), std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
      std::filesystem::permissions(path_, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
    }
  }
  ~ReadOnlyCopy() {
    if (mounted_) {
      run("umount " + fixture::quoted(path_));
    } else {
      std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    }
  }
  const std::string& path() const { return path_; }
  // True when a file cannot be made there (root passes over permissions).
  bool takes_no_writes() const {
    const std::string probe = path_ + "/probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return true;
    ::close(fd);
    std::remove(probe.c_str());
    return false;
  }
  // The tree's bytes, to tell that nothing changed.
  std::string snapshot() const {
    std::string all;
    for (const auto& e : std::filesystem::directory_iterator(path_)) all += e.path().filename().string() + slurp(e.path());
    return all;
  }

 private:
  static bool run(const std::string& cmd) { return std::system((cmd + " 2>/dev/null").c_str()) == 0; }
  TempDir dir_;
  std::string path_;
  bool mounted_ = false;
};

TEST_F(CheckTest, AReadOnlyCopyIsCheckedWholeAndLeftAsItIs) {
  Outcome before = run_tool(folder.path(), {"check"});
  ASSERT_EQ(before.status, 0) << before.out;
  ReadOnlyCopy copy(folder.path());
  if (!copy.takes_no_writes()) GTEST_SKIP() << "no read-only folder can be made here";
  const std::string bytes = copy.snapshot();
  Outcome r = run_tool(copy.path(), {"check"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, before.out);
  EXPECT_EQ(copy.snapshot(), bytes);
}

TEST_F(CheckTest, DamagedTablesAndRegisterFaultsAreReportedAndLeftAlone) {
  // A header that claims more records than the file holds.
  std::string dbf = folder.read("00123.dbf");
  dbf[4] = '\x50';
  folder.write("00123.dbf", dbf);
  std::remove(folder.file("00124.dbf").c_str());
  folder.write("OWNER.MEM", "no variables in here");
  // Register records under a number that cannot name a file, and under a
  // number already in the register.
  for (const char* number : {"../X", "00124"}) {
    ASSERT_TRUE(folder.areas().use("ES_IDENT", "Es_estx").ok());
    ASSERT_TRUE(folder.areas().current()->append_blank().ok());
    ASSERT_TRUE(folder.areas().current()->replace("EST_NO", number).ok());
    ASSERT_TRUE(folder.areas().close_all().ok());
  }
  // A template that lost the record of the NOTES field.
  data::testing::drop_last_template_record(folder.areas().env());
  // Another program's table in the folder is passed over.
  ASSERT_TRUE(folder.areas().create_table("OTHER", data::es_trade_layout()).ok());
  ASSERT_TRUE(folder.areas().close_all().ok());

  Outcome r = run_tool(folder.path(), {"check", "--repair"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(line_for(r.out, "00123.dbf").rfind("damaged: ", 0), 0u) << r.out;
  EXPECT_EQ(line_for(r.out, "00123.ntx"), "not checked: its table 00123.dbf is not whole");
  EXPECT_EQ(line_for(r.out, "00124.dbf"), "missing");
  EXPECT_EQ(line_for(r.out, "OTHER.dbf"), "not an estimate file; not checked");
  EXPECT_EQ(line_for(r.out, "ES_IDENT.dbf"),
            "estimate number \"../X\" (record 3) cannot name its files; "
            "estimate number \"00124\" is in the register twice (records 2 and 4)");
  EXPECT_EQ(line_for(r.out, "Es_estx.ntx"), "ok");
  EXPECT_EQ(line_for(r.out, "SAMPLE.dbf"), "new estimate files made from it would not be usable: it lacks the field NOTES (or holds it with another type)");
  EXPECT_EQ(line_for(r.out, "OWNER.MEM"),
            "lacks the setting X_HARD; lacks the setting X_COMP; lacks the setting X_LINE; lacks the setting X_CODE");
  EXPECT_EQ(folder.read("00123.dbf"), dbf) << "a damaged table is never changed";
}

TEST(CheckSettings, DataOnDriveBIsCheckedThere) {
  DataFolder start;  // holds only the settings file here; the tables go to B
  data::MemVariables vars;
  ASSERT_TRUE(vars.set("X_HARD", false).ok());
  ASSERT_TRUE(vars.set("X_COMP", std::string(32, ' ')).ok());
  ASSERT_TRUE(vars.set("X_LINE", std::string(32, ' ')).ok());
  ASSERT_TRUE(vars.set("X_CODE", true).ok());
  ASSERT_TRUE(data::save_mem_file(start.areas().location(), data::FileRef{data::Drive::kA, "OWNER.MEM"}, vars, "X_*").ok());

  Outcome r = run_tool(start.path(), {"check"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the settings put the data on drive B:"), std::string::npos) << r.err;

  std::filesystem::create_directory(start.file("B"));
  r = run_tool(start.path(), {"check"});
  EXPECT_EQ(r.status, 1) << "B holds no tables yet";
  EXPECT_EQ(line_for(r.out, "ES_IDENT.dbf"), "missing");
  EXPECT_EQ(line_for(r.out, "OWNER.MEM"), "ok");
}

TEST(ProgressBar, DrawsOnlyOnATerminalAndStepsAsideForLines) {
  std::ostringstream bar, out;
  {
    ProgressBar p(bar, true);
    p.update(0, 4);
    p.print_line(out, "A.dbf: ok");
    p.update(4, 4);
  }
  EXPECT_EQ(out.str(), "A.dbf: ok\n");
  EXPECT_EQ(bar.str(),
            "\r[........................................] 0/4 files\r\033[K"
            "\r[........................................] 0/4 files"
            "\r[########################################] 4/4 files\r\033[K");
  std::ostringstream quiet;
  ProgressBar off(quiet, false);
  off.update(1, 2);
  off.print_line(out, "B.dbf: ok");
  EXPECT_EQ(quiet.str(), "");
}

}  // namespace
}  // namespace cw::tool
