// Table files in both directions: what this program writes, Debian's dbfread
// (the reader of python3-dbfread) reads; what other writers made
// (fixtures/, see its README) opens here with every value intact.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "schema/layouts.h"
#include "data_test_support.h"
#include "tests/support/file_bytes.h"

namespace cw::data {
namespace {

using testing::TempDir;

// Checks that tables can be exchanged with other dBASE software in both directions. Tables written
// in a temporary folder on the real file system are closed, dumped as text by a small Python
// script and compared with the expected lines. In the other direction, fixture files are opened
// through the work areas and their values, order and deletion marks checked. Where dbfread can't
// be imported, the tests skip the part that needs it.
const char* kPython = "/usr/bin/python3";

bool have_dbfread() {
  std::string cmd = std::string(kPython) + " -c 'import dbfread' >/dev/null 2>&1";
  // The shell passes on Python's exit code, which is zero only if the import succeeded.
  return std::system(cmd.c_str()) == 0;
}

// Runs dbfread on `dbf` and returns one line per record: the values in field
// order, separated by '|', with repr() of each value, then a line with the
// number of deleted records.
std::string dbfread_dump(const TempDir& dir, const std::string& dbf) {
  const std::string script = dir.path() + "/dump.py";
  const std::string out = dir.path() + "/dump.txt";
  // The stream is a temporary, so the script is flushed and closed at the end of this statement,
  // before Python is started on it. The script prints the field names as its first line. Using
  // repr keeps types apart in the dump: text is quoted, numbers are bare and a blank date is None.
  std::ofstream(script) << "import sys, dbfread\n"
                           "t = dbfread.DBF(sys.argv[1], load=True)\n"
                           "print('|'.join(t.field_names))\n"
                           "for r in t.records:\n"
                           "    print('|'.join(repr(v) for v in r.values()))\n"
                           "print('deleted', len(t.deleted))\n";
  // Errors go to the same file as the output, so a Python traceback appears in the failure message
  // below.
  std::string cmd = std::string(kPython) + " " + script + " " + dbf + " > " + out + " 2>&1";
  int rc = std::system(cmd.c_str());
  const std::string said = cw::testing::file_bytes(out);
  EXPECT_EQ(rc, 0) << said;
  return said;
}

TEST(Interop, DbfreadReadsWhatWeWrite) {
  if (!have_dbfread()) GTEST_SKIP() << "/usr/bin/python3 cannot import dbfread (python3-dbfread)";
  TempDir dir;
  PosixFileSystem fs;
  DataLocation loc(fs, dir.path());
  FixedClock clock;
  WorkAreas areas(loc, clock);
  ASSERT_OK(ensure_master_tables(areas));
  ASSERT_OK(areas.use("ES_IDENT", "Es_estx"));
  Table* t = areas.current();
  ASSERT_OK(t->append_blank());
  ASSERT_OK(t->replace("EST_NO", "00123"));
  ASSERT_OK(t->replace("INSDATE", Date{2024, 2, 29}));
  // Longer than the field on purpose: 60 characters go in and the dump must show the 48 that fit.
  ASSERT_OK(t->replace("DESCRIPT", std::string(60, 'W')));
  ASSERT_OK(t->replace("OVERHEAD", 10.5));
  ASSERT_OK(t->replace("DEDUCT", -250.0));
  ASSERT_OK(t->append_blank());
  ASSERT_OK(t->replace("EST_NO", "GONE"));
  // This only marks the record. It stays in the file, where dbfread counts it as deleted and
  // leaves it out of the records, so one record line is expected.
  ASSERT_OK(t->delete_record());
  // Closed before the dump, because another process reads the file from disk.
  ASSERT_OK(areas.close());

  std::string dump = dbfread_dump(dir, dir.path() + "/ES_IDENT.dbf");
  std::istringstream lines(dump);
  std::string names, rec, deleted;
  std::getline(lines, names);
  std::getline(lines, rec);
  std::getline(lines, deleted);
  EXPECT_EQ(names,
            "EST_NO|INSDATE|ADJUSTER|CLAIMREP|DESCRIPT|JOBADDRES|POLICY|CLAIMNO|LOSSCODE|LOSSDATE|OFFCODE|"
            "INSDNAME|INSDPHONE|INSDADDRES|INSCOMP|INSPHONE|INSADDRES|OVERHEAD|PROFIT|LENDER|DEDUCT|REMARKS");
  // dbfread strips the padding from text and gives None for blank dates and numbers. The untouched
  // PROFIT must therefore be stored as blanks, not as a zero.
  EXPECT_EQ(rec, "'00123'|datetime.date(2024, 2, 29)|''|''|'" + std::string(48, 'W') +
                     "'|''|''|''|''|None|''|''|''|''|''|''|''|10.5|None|''|-250.0|''");
  EXPECT_EQ(deleted, "deleted 1");

  // SAMPLE as created for a fresh data location: the 14 fields of an
  // estimate detail table.
  dump = dbfread_dump(dir, dir.path() + "/SAMPLE.dbf");
  EXPECT_NE(dump.find("'PHASE'|'C'|2|0\n'PHASEDESC'|'C'|24|0\n"), std::string::npos) << dump;
  // The count directly after NOTES shows that it is the last record.
  EXPECT_NE(dump.find("'NOTES'|'C'|65|0\ndeleted 0"), std::string::npos) << dump;
}

// The path is built from the source folder given at compile time, so the tests don't depend on the
// working directory.
std::string fixture(const std::string& name) { return std::string(CW_SOURCE_DIR) + "/tests/data/fixtures/" + name; }

using cw::testing::file_bytes;

TEST(Interop, OpensATableWrittenByPythonDbf) {
  testing::MemoryData d;
  std::string bytes = file_bytes(fixture("lines_dbf.dbf"));
  ASSERT_FALSE(bytes.empty());
  d.fs.set_contents("run/lines_dbf.dbf", bytes);
  ASSERT_OK(d.areas.use("LINES_DBF"));
  Table* t = d.areas.current();
  ASSERT_EQ(t->record_count(), 4u);
  struct Row {
    const char* phase;
    const char* costcode;
    double qty, deprec;
    Date date;
    bool deleted;
  };
  // Text is given with its padding, as text() returns it. An empty Date stands for a blank one.
  const Row rows[] = {
      {"1 ", "12  ", 3.5, 10, {2024, 2, 29}, false},
      {"10", "    ", -2.25, 0, {}, false},
      {"2A", "0400", 1, 5, {1999, 12, 31}, true},
      {"1 ", "    ", 12345.67, 100, {2000, 1, 1}, false},
  };
  for (uint32_t i = 0; i < 4; ++i) {
    // Record numbers start at 1. Going to a record by number also reaches the deleted one, the
    // third.
    ASSERT_OK(t->go_to(i + 1));
    EXPECT_EQ(t->text("PHASE"), rows[i].phase) << i;
    EXPECT_EQ(t->text("COSTCODE"), rows[i].costcode) << i;
    EXPECT_EQ(t->number("QTY"), rows[i].qty) << i;
    EXPECT_EQ(t->number("DEPREC"), rows[i].deprec) << i;
    EXPECT_EQ(t->date("INSDATE"), rows[i].date) << i;
    EXPECT_EQ(t->deleted(), rows[i].deleted) << i;
  }
  ASSERT_OK(t->go_to(2));
  EXPECT_EQ(t->text("DESCRIPT"), std::string(40, 'X'));

  // Indexed the program's way, the records come in phase and cost code
  // order: phase "1 " before "10", a blank cost code first in its phase.
  ASSERT_OK(d.areas.index_on("phase+Costcode", "LINES_DBF"));
  std::vector<uint32_t> order;
  ASSERT_OK(t->for_each([&](Table& tb) {
    order.push_back(tb.recno());
    return Status::Ok();
  }));
  // The keys are "1     " for record 4, "1 12  " for 1, "10    " for 2 and "2A0400" for 3. A blank
  // sorts before a digit, which puts "1 " ahead of "10". Record 3 is visited although it is marked
  // deleted.
  EXPECT_EQ(order, (std::vector<uint32_t>{4, 1, 2, 3}));
  // Packing drops the deleted line.
  ASSERT_OK(t->pack());
  EXPECT_EQ(t->record_count(), 3u);
}

TEST(Interop, OpensAHandmadeTableAndDbfreadReadsOurAppendToIt) {
  TempDir dir;
  // The test appends to the table, so it works on a copy and leaves the fixture as it was.
  std::ofstream(dir.path() + "/handmade.dbf", std::ios::binary) << file_bytes(fixture("handmade.dbf"));
  PosixFileSystem fs;
  DataLocation loc(fs, dir.path());
  FixedClock clock;
  WorkAreas areas(loc, clock);
  ASSERT_OK(areas.use("HANDMADE"));
  Table* t = areas.current();
  ASSERT_EQ(t->record_count(), 2u);
  // The file itself spells its field names in lower case, as the dump below shows. The layout
  // offers them in upper case.
  EXPECT_EQ(t->layout().field(0).name, "EST_NO");
  EXPECT_EQ(t->text("est_no"), "00123   ");
  EXPECT_EQ(t->number("Deduct"), 250.0);
  EXPECT_EQ(t->date("LOSSDATE"), (Date{1996, 3, 15}));
  ASSERT_OK(t->skip(1));
  EXPECT_EQ(t->text("EST_NO"), "A-7     ");
  EXPECT_TRUE(t->date("LOSSDATE").empty());

  ASSERT_OK(t->append_blank());
  ASSERT_OK(t->replace("EST_NO", "NEW"));
  ASSERT_OK(t->replace("DEDUCT", 1234567.89));
  ASSERT_OK(t->replace("LOSSDATE", Date{2026, 1, 2}));
  ASSERT_OK(areas.close());

  // The skip comes this late so that the program's own reading and appending are tested even
  // without dbfread.
  if (!have_dbfread()) GTEST_SKIP() << "/usr/bin/python3 cannot import dbfread (python3-dbfread)";
  std::string dump = dbfread_dump(dir, dir.path() + "/handmade.dbf");
  // The lower-case names and the first two records must come through the append unchanged, with
  // the new record after them.
  EXPECT_EQ(dump,
            "est_no|deduct|lossdate\n"
            "'00123'|250.0|datetime.date(1996, 3, 15)\n"
            "'A-7'|0.0|None\n"
            "'NEW'|1234567.89|datetime.date(2026, 1, 2)\n"
            "deleted 0\n");
}

}  // namespace
}  // namespace cw::data
