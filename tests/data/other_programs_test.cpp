// The tables with other programs that read and write dBASE III files:
// Debian's python3-dbf changing a key in place and writing tables with
// logical fields, and GDAL's ogrinfo reading text that is not plain ASCII.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "schema/layouts.h"
#include "data_test_support.h"
#include "tests/support/file_bytes.h"

namespace cw::data {
namespace {

using testing::TempDir;

const char* kPython = "/usr/bin/python3";

bool python_has(const char* module) {
  std::string cmd = std::string(kPython) + " -c 'import " + module + "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Runs `script` with /usr/bin/python3 (or any command line in `command`),
// returning its exit code and putting its output in *out.
int run(const TempDir& dir, const std::string& command, std::string* out) {
  const std::string file = dir.path() + "/out.txt";
  const int rc = std::system((command + " > " + file + " 2>&1").c_str());
  *out = cw::testing::file_bytes(file);
  return rc;
}

int run_python(const TempDir& dir, const std::string& script, std::string* out) {
  const std::string file = dir.path() + "/script.py";
  std::ofstream(file) << script;
  return run(dir, std::string(kPython) + " " + file + " " + dir.path(), out);
}

struct Folder {
  TempDir dir;
  PosixFileSystem fs;
  DataLocation loc{fs, dir.path()};
  FixedClock clock{Date{2026, 12, 23}};
  WorkAreas areas{loc, clock};
};

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Another program changes the phase of one line in place (same record
// count, so nothing in the files' headers tells). The index still lists the
// line under its old key: a seek or a walk that lands on it must not take it
// for a line of the old phase, and the index is rebuilt from the table.
TEST(OtherPrograms, KeyChangedInPlaceByAnotherProgramIsNoticed) {
  if (!python_has("dbf")) GTEST_SKIP() << "/usr/bin/python3 cannot import dbf (python3-dbf)";
  Folder f;
  ASSERT_OK(ensure_master_tables(f.areas));
  ASSERT_OK(create_estimate_files(f.areas, "E7"));
  ASSERT_OK(f.areas.use("E7", "E7"));
  Table* t = f.areas.current();
  for (const char* phase : {"1", "2", "3", "4", "5"}) {
    ASSERT_OK(t->append_blank());
    ASSERT_OK(t->replace("PHASE", phase));
    ASSERT_OK(t->replace("NOTES", std::string("line of phase ") + phase));
  }
  ASSERT_OK(f.areas.close_all());

  std::string out;
  ASSERT_EQ(run_python(f.dir,
                       "import sys, dbf\n"
                       "t = dbf.Table(sys.argv[1] + '/E7.dbf')\n"
                       "t.open(dbf.READ_WRITE)\n"
                       "for r in t:\n"
                       "    if r.phase.strip() == '3':\n"
                       "        with r:\n"
                       "            r.phase = '9'\n"
                       "print(len(t))\n"
                       "t.close()\n",
                       &out),
            0)
      << out;
  ASSERT_EQ(out, "5\n");

  ASSERT_OK(f.areas.use("E7", "E7"));
  t = f.areas.current();
  // The old key: found nowhere, or refused as damage naming the index; never
  // the changed line taken for phase 3.
  bool found = false;
  Status st = t->seek("3", &found);
  if (st.ok()) {
    EXPECT_FALSE(found && trimmed(t->text("PHASE")) != "3") << "seek landed on a line of phase " << t->text("PHASE");
  }
  // A walk over the whole table meets the changed line.
  st = t->for_each([](Table&) { return Status::Ok(); });
  EXPECT_EQ(st.code(), Status::Code::kCorrupt);
  EXPECT_EQ(st.message(), "index file corrupted: E7.ntx");
  ASSERT_OK(f.areas.close_all());

  // The next open rebuilds the index; the line is found under its new phase.
  ASSERT_OK(f.areas.use("E7", "E7"));
  t = f.areas.current();
  ASSERT_OK(t->seek("9", &found));
  ASSERT_TRUE(found);
  EXPECT_EQ(trimmed(t->text("NOTES")), "line of phase 3");
  ASSERT_OK(t->seek("3", &found));
  EXPECT_FALSE(found);
  ASSERT_OK(t->index()->check_integrity());
}

// A table another program wrote with a logical field among the program's
// own fields: it opens, its lines are read, indexed and copied, and the
// other program reads what this one appended.
TEST(OtherPrograms, TablesWithLogicalFieldsAreReadAndKept) {
  if (!python_has("dbf")) GTEST_SKIP() << "/usr/bin/python3 cannot import dbf (python3-dbf)";
  Folder f;
  std::string out;
  ASSERT_EQ(run_python(f.dir,
                       "import sys, dbf\n"
                       "t = dbf.Table(sys.argv[1] + '/LOGIC.dbf',\n"
                       "              'PHASE C(2); DONE L; COSTCODE C(4); QTY N(8,2); CHECKED L',\n"
                       "              codepage='cp437')\n"
                       "t.open(dbf.READ_WRITE)\n"
                       "t.append(('2', True, '0200', 3.5, False))\n"
                       "t.append(('1', False, '0100', 1.25, None))\n"
                       "t.close()\n",
                       &out),
            0)
      << out;
  ASSERT_OK(f.areas.use("LOGIC"));
  Table* t = f.areas.current();
  ASSERT_EQ(t->record_count(), 2u);
  EXPECT_EQ(t->layout().field(1).type, kLogicalField);
  EXPECT_EQ(t->text("DONE"), "T");
  EXPECT_EQ(t->number("QTY"), 3.5);
  ASSERT_OK(f.areas.index_on(kEstimateKey, "LOGIC"));
  EXPECT_EQ(trimmed(t->text("COSTCODE")), "0100");
  // A copy of the first line in key order, logical fields and all.
  const std::string bytes(t->record().bytes());
  ASSERT_OK(t->append_copy(Record(t->layout(), bytes)));
  ASSERT_OK(t->replace("PHASE", "3"));
  ASSERT_OK(f.areas.close_all());

  ASSERT_EQ(run_python(f.dir,
                       "import sys, dbf\n"
                       "t = dbf.Table(sys.argv[1] + '/LOGIC.dbf')\n"
                       "t.open(dbf.READ_ONLY)\n"
                       "for r in t:\n"
                       "    print(r.phase.strip(), r.done, r.costcode.strip(), r.qty, r.checked)\n"
                       "t.close()\n",
                       &out),
            0)
      << out;
  EXPECT_EQ(out,
            "2 True 0200 3.5 False\n"
            "1 False 0100 1.25 None\n"
            "3 False 0100 1.25 None\n");
}

// Names with accented letters, stored in the PC character set (code page
// 437) as the program's screen shows them: GDAL reads the code page mark and
// gives them back correctly.
TEST(OtherPrograms, OgrinfoReadsAccentedNames) {
  if (std::system("command -v ogrinfo >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ogrinfo (gdal-bin)";
  Folder f;
  ASSERT_OK(ensure_master_tables(f.areas));
  ASSERT_OK(f.areas.use("ES_TRADE", "Es_tradx"));
  Table* t = f.areas.current();
  ASSERT_OK(t->append_blank());
  ASSERT_OK(t->replace("TRADE", "CA"));
  // "CARRELAGE ÉTÉ, MÜLLER & FILS" in code page 437: É = 90, Ü = 9A.
  ASSERT_OK(t->replace("TRDESC", "CARRELAGE \x90T\x90, M\x9ALLER & FILS"));
  ASSERT_OK(f.areas.close_all());

  std::string out;
  ASSERT_EQ(run(f.dir, "ogrinfo -ro -al -q " + f.dir.path() + "/ES_TRADE.dbf", &out), 0) << out;
  EXPECT_NE(out.find("TRDESC (String) = CARRELAGE \xC3\x89T\xC3\x89, M\xC3\x9CLLER & FILS"), std::string::npos) << out;
  EXPECT_NE(out.find("TRADE (String) = CA"), std::string::npos) << out;
}

}  // namespace
}  // namespace cw::data
