// claimwright-tool import-codes: every row checked before anything
// changes; a good price list read back by dbfread and by the data engine
// through the cost code index, as the program browses it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/tool/tool_fixture.h"
#include "tool/cost_codes.h"

namespace cw::tool {
namespace {

using namespace fixture;

TEST(PriceList, EveryBadRowIsReportedWithItsLine) {
  // Lengths count characters after trailing blanks are cut: "1001 " passes as 4, "10011" does not.
  // Decimals past the second are allowed if they are zeros, so 12.3400 passes and 12.345 fails. A
  // 9.2 field is nine characters with two decimals, so 999999.99 just fills it and 1000000 does
  // not fit. The amount 1,200.00 is quoted in its row, or its comma would split it into two
  // fields.
  struct Case {
    const char* csv_row;
    const char* problem;  // "" for a good row
  } cases[] = {
      {"1001,CA,BASE CABINET,LF,120.50", ""},
      {"1001 ,CA,BASE CABINET   ,LF, 120.5 ", ""},  // trailing blanks do not count; blanks around the number
      {"10011,CA,X,LF,1", "the cost code \"10011\" is longer than 4 characters"},
      {"1,CAB,X,LF,1", "the trade \"CAB\" is longer than 2 characters"},
      {"1,CA,X,EACH,1", "the unit \"EACH\" is longer than 3 characters"},
      {"1,CA,12345678901234567890123456789012345678901,LF,1", "the description \"12345678901234567890123456789012345678901\" is longer than 40 characters"},
      {"1,CA,X,LF,12.345", "the unit cost \"12.345\" has more than two decimals"},
      {"1,CA,X,LF,12.3400", ""},
      {"1,CA,X,LF,1000000", "the unit cost \"1000000\" does not fit the 9.2 field (at most 999999.99)"},
      {"1,CA,X,LF,\"1,200.00\"", "the unit cost \"1,200.00\" is not a number (digits with a point for the cents)"},
      {"1,CA,X,LF,", "the unit cost \"\" is empty"},
      {"1,CA,X,LF,-5", ""},
      {"1,CA,\xE2\x82\xAC 5,LF,1", ", column 3: the description has \"\u20ac\" (U+20AC), a character that code page 437 cannot hold (character 1 of the field)"},
      {"1,CA,caf\xC3\xA9,LF,1", ""},  // e with acute is in code page 437
      {"1,CA,a\x01,LF,1", ", column 3: the description has U+0001, a character that code page 437 cannot hold (character 2 of the field)"},
      {"1,CA,\xC3,LF,1", ", column 3: the description has bytes that are not UTF-8 (character 1 of the field)"},
      {",CA,X,LF,1", "the cost code is empty"},
      {"1,CA,X,LF", "expected 5 fields (costcode, trade, descript, unit, unitcost), found 4"},
  };
  for (const Case& c : cases) {
    std::vector<CostCodeRow> rows;
    std::vector<std::string> problems;
    parse_price_list(std::string("9,PL,FIRST,EA,1\r\n") + c.csv_row + "\r\n", &rows, &problems);
    if (*c.problem == '\0') {
      EXPECT_TRUE(problems.empty()) << c.csv_row << ": " << (problems.empty() ? "" : problems[0]);
      // Two rows: FIRST and the row under test.
      EXPECT_EQ(rows.size(), 2u) << c.csv_row;
    } else {
      // Fatal, because problems[0] is read next and would not exist if the bad row had passed.
      ASSERT_EQ(problems.size(), 1u) << c.csv_row;
      // Characters are placed by column too.
      EXPECT_EQ(problems[0], std::string(c.problem[0] == ',' ? "line 2" : "line 2: ") + c.problem) << c.csv_row;
    }
  }
  std::vector<CostCodeRow> rows;
  std::vector<std::string> problems;
  // The values are stored trimmed, not merely accepted: blanks after the description and around
  // the number are gone. The line ends in a bare newline here, where the cases above used a
  // carriage return too.
  parse_price_list("1001,CA,BASE CABINET   ,LF, 120.5 \n", &rows, &problems);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].descript, "BASE CABINET");
  // An exact comparison is sound because 120.5 has an exact binary form.
  EXPECT_EQ(rows[0].unitcost, 120.5);
}

TEST(PriceList, HeaderQuotesLinesAndDuplicates) {
  std::vector<CostCodeRow> rows;
  std::vector<std::string> problems;
  // A byte order mark, columns in another order under a header, a quoted
  // field running over two lines (a line break is no character of a
  // field; the next row starts on line 4), a blank line, and a code given
  // twice.
  parse_price_list("\xEF\xBB\xBFunitcost,Description,COSTCODE,unit,trade\n"
                   "1.00,\"TWO\nLINES\",A,EA,PL\n"
                   "2.00,\"SAY \"\"HI\"\", ALOUD\",B,EA,PL\n"
                   "\n"
                   "3.00,X,B,EA,PL\n",
                   &rows, &problems);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0], "line 2, column 2: the description has U+000A, a character that code page 437 cannot hold (character 4 of the field)");
  EXPECT_EQ(problems[1], "line 6: the cost code \"B\" is already on line 4");
  // A is dropped for its line break and the second B as a duplicate; the first B stays, with the
  // line it began on.
  ASSERT_EQ(rows.size(), 1u);
  // A doubled quote inside a quoted field stands for one quote, and a comma there does not end the
  // field.
  EXPECT_EQ(rows[0].descript, "SAY \"HI\", ALOUD");
  EXPECT_EQ(rows[0].costcode, "B");
  EXPECT_EQ(rows[0].line, 4u);
  EXPECT_EQ(rows[0].unitcost, 2.0);

  // The same vectors are passed again, and one problem is expected where two were before, so the
  // parser must clear what an earlier call left. Without its column the header alone is reported,
  // and the row below draws no complaint.
  parse_price_list("costcode,trade,unit,unitcost\n1,PL,EA,1\n", &rows, &problems);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], "line 1: the header has no column descript");
  // The open quote takes in the commas after it. The complaint is about the quote, not about the
  // number of fields, and names the line where the field began.
  parse_price_list("1,PL,\"OPEN,EA,1\n", &rows, &problems);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], "line 1: a quoted field is not closed");
}


// The codes in the order the program's browse shows them: the table with
// its index, through the data engine.
std::string codes_in_key_order(DataFolder& folder) {
  std::string out;
  EXPECT_TRUE(folder.areas().use("ES_COSTH", "Es_costx").ok());
  data::Table* t = folder.areas().current();
  EXPECT_TRUE(t->for_each([&](data::Table& r) {
    // The code keeps its padding to 4 characters, hence "10  =". to_string writes six decimals and
    // substr keeps six characters: 99.000000 becomes 99.000 and 260.000000 becomes 260.00.
    out += r.text("COSTCODE") + "=" + std::to_string(r.number("UNITCOST")).substr(0, 6) + " ";
    return data::Status::Ok();
  }).ok());
  bool found = false;
  // Looks 30 up by key after the walk, to show that the index can be searched and not only read in
  // order. The key is given without the padding of the stored code.
  EXPECT_TRUE(t->seek("30", &found).ok());
  out += found ? "seek 30 found" : "seek 30 not found";
  EXPECT_TRUE(folder.areas().close_all().ok());
  return out;
}

TEST(ImportCodes, OneBadRowChangesNothing) {
  DataFolder folder;
  folder.add_code("20", "PL", "SINK", "EA", 245);
  const std::string dbf = folder.read("ES_COSTH.dbf"), ntx = folder.read("Es_costx.ntx");
  // The good row comes before the bad one, so an import that wrote rows as it read them would
  // leave 30 behind.
  folder.write("list.csv", "costcode,trade,descript,unit,unitcost\n30,PL,TAP,EA,12\n40,PL,TOO MANY DECIMALS,EA,1.005\n");
  // One folder serves both modes: if the first run changed anything, the comparisons with the
  // saved table and index fail.
  for (const char* mode : {"--merge", "--replace"}) {
    Outcome r = run_tool(folder.path(), {"import-codes", "list.csv", mode});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "list.csv: line 3: the unit cost \"1.005\" has more than two decimals\n"
              "claimwright-tool: nothing was imported; the cost codes are unchanged\n");
    EXPECT_EQ(folder.read("ES_COSTH.dbf"), dbf);
    EXPECT_EQ(folder.read("Es_costx.ntx"), ntx);
  }
}

TEST(ImportCodes, MergeAndReplace) {
  DataFolder folder;
  folder.add_code("20", "PL", "SINK", "EA", 245);
  // 10 is added after 20, so the stored order and the key order differ, and the checks below can
  // tell them apart.
  folder.add_code("10", "CA", "CABINET", "LF", 99);
  folder.write("list.csv", "30,PL,TAP \xC3\xA9,EA,12.5\n20,PL,SINK DOUBLE,EA,260\n");

  Outcome r = run_tool(folder.path(), {"import-codes", "list.csv", "--merge"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "list.csv: read as UTF-8\nES_COSTH.dbf: 1 cost codes updated, 1 added; 3 in the table\n");
  // A merge updates 20 where it stands and appends 30, leaving 10 alone: stored order 20, 10, 30.
  EXPECT_EQ(dbfread_codes(folder),
            "20|PL|SINK DOUBLE|EA|260.0\n"
            "10|CA|CABINET|LF|99.0\n"
            "30|PL|TAP \u00e9|EA|12.5\n");
  EXPECT_EQ(codes_in_key_order(folder), "10  =99.000 20  =260.00 30  =12.500 seek 30 found");

  // The same list now stands for the whole table: 10, which it lacks, is gone, and the records are
  // stored in the file's order, 30 before 20. The index still gives 20 first.
  r = run_tool(folder.path(), {"import-codes", "list.csv", "--replace"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "list.csv: read as UTF-8\nES_COSTH.dbf: 2 cost codes from the file replace the 3 there were; 2 in the table\n");
  EXPECT_EQ(dbfread_codes(folder), "30|PL|TAP \u00e9|EA|12.5\n20|PL|SINK DOUBLE|EA|260.0\n");
  EXPECT_EQ(codes_in_key_order(folder), "20  =260.00 30  =12.500 seek 30 found");

  // What export writes, import takes back unchanged.
  const std::string before = dbfread_codes(folder);
  r = run_tool(folder.path(), {"export", "codes", "-o", "again.csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = run_tool(folder.path(), {"import-codes", "again.csv", "--replace"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Export walks the index, so the file lists 20 before 30 and the replace stores them that way;
  // the contents are the same.
  EXPECT_EQ(dbfread_codes(folder), "20|PL|SINK DOUBLE|EA|260.0\n30|PL|TAP \u00e9|EA|12.5\n") << "now in key order";

  r = run_tool(folder.path(), {"check"});
  EXPECT_EQ(r.status, 0) << r.out;
  // The two modes exclude each other. Wrong usage ends with status 2, a file that is refused with
  // 1.
  r = run_tool(folder.path(), {"import-codes", "list.csv", "--merge", "--replace"});
  EXPECT_EQ(r.status, 2);
}

// Every field of the cost code table in index order, as the program's
// browse walks it.
std::string codes_table(DataFolder& folder) {
  std::string out;
  EXPECT_TRUE(folder.areas().use("ES_COSTH", "Es_costx").ok());
  EXPECT_TRUE(folder.areas().current()->for_each([&](data::Table& r) {
    // The texts are not trimmed and all five fields are taken, so comparing two of these strings
    // also shows a change in padding or control bytes.
    out += r.text("COSTCODE") + "|" + r.text("TRADE") + "|" + r.text("DESCRIPT") + "|" + r.text("UNIT") + "|" +
           std::to_string(r.number("UNITCOST")) + "\n";
    return data::Status::Ok();
  }).ok());
  EXPECT_TRUE(folder.areas().close_all().ok());
  return out;
}

TEST(ImportCodes, WhatExportWritesReplaceTakesBack) {
  DataFolder folder;
  // Two equal codes as Replicate leaves them, control bytes (shown by the
  // PC as symbols), texts a spreadsheet would run as formulas, a text that
  // begins with an apostrophe, and a negative unit cost.
  folder.add_code("0100", "DW", "DRYWALL", "SF", 1.75);
  folder.add_code("0100", "DW", "DRYWALL", "SF", 1.75);
  // The literal is split after \x09 because the A of AND is a hex digit and would join the escape.
  folder.add_code("0200", "\x01", "TAB\x09" "AND DEL\x7F", "\x1B", 2);
  folder.add_code("=1+1", "+A", "-2+3", "@X", -5);
  // This text already looks like a guarded one. Export must put a second apostrophe before it, or
  // import would take the first for the guard and lose it.
  folder.add_code("0300", "PT", "'=QUOTED", "SF", -0.5);
  const std::string table = codes_table(folder);

  Outcome r = run_tool(folder.path(), {"export", "codes", "-o", "codes.csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string exported = folder.read("codes.csv");
  // A spreadsheet's view: the guarded texts are texts, the amounts numbers.
  EXPECT_EQ(python(folder.path(),
                   "import csv, sys\n"
                   "for r in csv.reader(open(sys.argv[1], newline='', encoding='utf-8-sig')):\n"
                   "    print('|'.join(r))\n",
                   {"codes.csv"}),
            "costcode|trade|descript|unit|unitcost\n"
            "0100|DW|DRYWALL|SF|1.75\n"
            "0100|DW|DRYWALL|SF|1.75\n"
            "0200|\u263a|TAB\u25cbAND DEL\u2302|\u2190|2.00\n"
            "0300|PT|''=QUOTED|SF|-0.50\n"
            "'=1+1|'+A|'-2+3|'@X|-5.00\n");

  // A replace accepts the code 0100 twice, since it has no existing row to choose: five rows in,
  // five stored.
  r = run_tool(folder.path(), {"import-codes", "codes.csv", "--replace"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "codes.csv: read as UTF-8 (it starts with the byte order mark)\n"
            "ES_COSTH.dbf: 5 cost codes from the file replace the 5 there were; 5 in the table\n");
  // Equal only if import took off each guard and turned the symbols back into their control bytes.
  EXPECT_EQ(codes_table(folder), table);
  r = run_tool(folder.path(), {"export", "codes", "-o", "again.csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(folder.read("again.csv"), exported);
  EXPECT_EQ(run_tool(folder.path(), {"check"}).status, 0);

  // A merge cannot tell which of two equal rows updates the code.
  const std::string dbf = folder.read("ES_COSTH.dbf");
  r = run_tool(folder.path(), {"import-codes", "codes.csv", "--merge"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "codes.csv: line 3: the cost code \"0100\" is already on line 2\n"
            "claimwright-tool: nothing was imported; the cost codes are unchanged\n");
  EXPECT_EQ(folder.read("ES_COSTH.dbf"), dbf);
}

TEST(ImportCodes, LinksPlantedAtTheOldScratchNamesCatchNothing) {
  DataFolder folder;
  folder.add_code("20", "PL", "SINK", "EA", 245);
  TempDir outside;
  const std::string victim = outside.path() + "/precious";
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the tool runs.
  std::ofstream(victim) << "keep me";
  // The files the two runs below write: import-codes the table and its index, export the CSV. Each
  // name with .tmp added becomes a link to the outside file, so writing through one would
  // overwrite "keep me".
  const std::vector<std::string> written = {"ES_COSTH.dbf", "Es_costx.ntx", "codes.csv"};
  for (const auto& name : written)
    ASSERT_EQ(::symlink(victim.c_str(), folder.file(name + ".tmp").c_str()), 0) << name;
  folder.write("list.csv", "30,PL,TAP,EA,12.5\n");

  Outcome r = run_tool(folder.path(), {"import-codes", "list.csv", "--replace"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = run_tool(folder.path(), {"export", "codes", "-o", "codes.csv"});
  ASSERT_EQ(r.status, 0) << r.err;

  EXPECT_EQ(slurp(victim), "keep me");
  for (const auto& name : written) {
    struct stat st;
    // lstat describes the name itself; stat would follow a link and report the regular file behind
    // it.
    ASSERT_EQ(::lstat(folder.file(name).c_str(), &st), 0) << name;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name << " must be a file of its own, not a link";
  }
  // The links must not stop the work either: the import still has to put its one row in the table.
  EXPECT_EQ(dbfread_codes(folder), "30|PL|TAP|EA|12.5\n");
}

}  // namespace
}  // namespace cw::tool
