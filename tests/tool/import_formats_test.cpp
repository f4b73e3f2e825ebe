// claimwright-tool import-codes on what spreadsheets save: UTF-8 with and
// without the byte order mark, Windows-1252, xlsx workbooks (shared and
// inline strings, number cells, a sheet by name), and cost codes whose
// leading zeros a spreadsheet dropped.
#include <gtest/gtest.h>

#include "tests/tool/tool_fixture.h"

namespace cw::tool {
namespace {

using namespace fixture;

// The cost codes as the program browses them (the index's order), each as
// code|description with the table's bytes of code page 437.
std::string codes_by_key(DataFolder& folder) {
  std::string out;
  // ASSERT_ macros need a void function, so failures here are recorded with EXPECT_. Opening the
  // table with its index makes for_each walk in key order.
  EXPECT_TRUE(folder.areas().use("ES_COSTH", "Es_costx").ok());
  EXPECT_TRUE(folder.areas().current()->for_each([&](data::Table& t) {
    std::string code = t.text("COSTCODE"), d = t.text("DESCRIPT");
    // For a text of blanks alone find_last_not_of gives npos, and npos + 1 is 0, so the whole text
    // goes: a code without a description comes out as "2002| ".
    code.erase(code.find_last_not_of(' ') + 1);
    d.erase(d.find_last_not_of(' ') + 1);
    // The blank ends each record, the last one too, so an empty table gives "", which the refused
    // imports below rely on.
    out += code + "|" + d + " ";
    return data::Status::Ok();
  }).ok());
  EXPECT_TRUE(folder.areas().close_all().ok());
  return out;
}

// The accepted files spell one E with acute as C3 89 in UTF-8 or C9 in Windows-1252, and each must
// end as the byte 0x90. C9 before a comma is no valid UTF-8, which gives the third file away. The
// second file has no header row, so a header is optional.
TEST(ImportEncodings, UnicodeOrWindows1252AndWhatCodePage437CannotHold) {
  struct Case {
    const char* what;
    // A hex escape swallows every hex digit after it, so literals are split after \xBF and \x80;
    // joined, the c of costcode or the 5 would become part of the escape.
    std::string bytes;
    const char* out;  // the line telling the encoding, "" when refused
    // Column means two things here. For the euro sign it is the field, and the place inside it
    // counts characters: C, A, F, E with acute, blank, euro makes 6. For 0x81 it is the place in
    // the line: "1,PL,X" fills six, so the bad byte is at 7.
    const char* err;  // the complaint, "" when taken
  } cases[] = {
      {"UTF-8 with the byte order mark", "\xEF\xBB\xBF" "costcode,trade,descript,unit,unitcost\r\n1,PL,CAF\xC3\x89,EA,1\r\n",
       "p.csv: read as UTF-8 (it starts with the byte order mark)\n", ""},
      {"UTF-8", "1,PL,CAF\xC3\x89,EA,1\n", "p.csv: read as UTF-8\n", ""},
      {"Windows-1252", "costcode,trade,descript,unit,unitcost\r\n1,PL,CAF\xC9,EA,1\r\n",
       "p.csv: read as Windows-1252 (it is not valid UTF-8)\n", ""},
      {"a euro sign", "costcode,trade,descript,unit,unitcost\r\n1,PL,CAF\xC9 \x80" "5,EA,1\r\n", "",
       "p.csv: line 2, column 3: the description has \"\u20ac\" (U+20AC), a character that code page 437 cannot "
       "hold (character 6 of the field)\n"},
      {"a byte of neither", "costcode,trade,descript,unit,unitcost\r\n1,PL,X\x81,EA,1\r\n", "",
       "cannot read p.csv: p.csv: line 2, column 7: the byte 0x81 is neither UTF-8 nor a character of Windows-1252; "
       "save the file as UTF-8 CSV\n"},
  };
  for (const Case& c : cases) {
    // A new folder for each case, so that a refused file must leave the table empty and an
    // accepted one exactly its own code.
    DataFolder folder;
    folder.write("p.csv", c.bytes);
    Outcome r = run_tool(folder.path(), {"import-codes", "p.csv"});
    if (*c.err == '\0') {
      ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
      EXPECT_EQ(lines_of(r.out).at(0) + "\n", c.out) << c.what;
      EXPECT_EQ(codes_by_key(folder), "1|CAF\x90 ") << c.what << ": E with acute is 0x90 in code page 437";
    } else {
      EXPECT_EQ(r.status, 1) << c.what;
      EXPECT_NE(r.err.find(c.err), std::string::npos) << c.what << ": " << r.err;
      EXPECT_EQ(codes_by_key(folder), "") << c.what;
    }
  }
}

TEST(ImportShortenedCodes, RefusedWithTheLikelyCauseOrPadded) {
  DataFolder folder;
  folder.add_code("0150", "PL", "SINK", "EA", 245);
  folder.add_code("1001", "CA", "CABINET", "LF", 99);
  // The bytes of the whole table file are kept, so that a refused import is caught changing even a
  // header byte.
  const std::string before = folder.read("ES_COSTH.dbf");
  // The table's codes are all 4 digits wide, and that width is the yardstick. 150 has a likely
  // partner in 0150, but 7 is refused too although no 0007 exists; unpadded, 150 would sit beside
  // 0150 as a second code.
  folder.write("p.csv", "150,PL,SINK DOUBLE,EA,260\n1001,CA,CABINET,LF,99\n7,PL,TAP,EA,12\n");
  Outcome r = run_tool(folder.path(), {"import-codes", "p.csv"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "p.csv: line 1: the cost code 150 is shorter than the table's codes of 4 digits (0150 shortened to 150 "
            "by a spreadsheet?); --pad-codes pads such codes with zeros\n"
            "p.csv: line 3: the cost code 7 is shorter than the table's codes of 4 digits (0007 shortened to 7 by a "
            "spreadsheet?); --pad-codes pads such codes with zeros\n"
            "claimwright-tool: nothing was imported; the cost codes are unchanged\n");
  EXPECT_EQ(folder.read("ES_COSTH.dbf"), before);

  r = run_tool(folder.path(), {"import-codes", "p.csv", "--pad-codes"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines_of(r.out).at(1), "ES_COSTH.dbf: 2 cost codes updated, 1 added; 3 in the table");
  EXPECT_EQ(codes_by_key(folder), "0007|TAP 0150|SINK DOUBLE 1001|CABINET ");

  // Padded onto a code the file has already: refused.
  folder.write("twice.csv", "150,PL,A,EA,1\n0150,PL,B,EA,1\n");
  r = run_tool(folder.path(), {"import-codes", "twice.csv", "--pad-codes"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("line 2: the cost code \"0150\" (padded with zeros) is already on line 1"), std::string::npos)
      << r.err;

  // Codes of several widths in the table tell no width: short codes are codes.
  DataFolder mixed;
  mixed.add_code("20", "PL", "SINK", "EA", 245);
  mixed.add_code("1001", "CA", "CABINET", "LF", 99);
  mixed.write("p.csv", "30,PL,TAP,EA,12\n");
  r = run_tool(mixed.path(), {"import-codes", "p.csv"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Keys compare as text, so 1001 comes before 20.
  EXPECT_EQ(codes_by_key(mixed), "1001|CABINET 20|SINK 30|TAP ");
}

// A workbook as a spreadsheet program saves it, made by openpyxl: shared
// strings, number cells, three sheets.
constexpr const char* kMakeWorkbook = R"(import openpyxl, sys
wb = openpyxl.Workbook()
notes = wb.active
notes.title = 'Notes'
notes['A1'] = 'Prices from the supplier, December'
prices = wb.create_sheet('Prices')
prices.append(['Costcode', 'Trade', 'Description', 'Unit', 'Unitcost'])
prices.append(['0150', 'PL', 'CAF\u00c9 SINK', 'EA', 245])
prices.append(['1001', 'CA', 'BASE CABINET', 'LF', 120.5])
prices.append(['2002', 'DW', None, 'SF', 3.35])
short = wb.create_sheet('Shortened')
short.append(['costcode', 'trade', 'descript', 'unit', 'unitcost'])
short.append([150, 'PL', 'SINK', 'EA', 250])
wb.save(sys.argv[1])
)";

TEST(ImportWorkbook, SheetsStringsNumbersAndTheRoundTrip) {
  DataFolder folder;
  folder.add_code("0150", "PL", "OLD SINK", "EA", 200);
  python(folder.path(), kMakeWorkbook, {"prices.xlsx"});

  // Without --sheet the first sheet is read. Notes has a single filled cell, hence one field found
  // where five are expected.
  Outcome r = run_tool(folder.path(), {"import-codes", "prices.xlsx"});
  EXPECT_EQ(r.status, 1) << "the first sheet holds no price list";
  EXPECT_NE(r.err.find("prices.xlsx: line 1: expected 5 fields (costcode, trade, descript, unit, unitcost), found 1"),
            std::string::npos)
      << r.err;
  r = run_tool(folder.path(), {"import-codes", "prices.xlsx", "--sheet", "Lists"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("prices.xlsx has no sheet Lists (its sheets: Notes, Prices, Shortened)"), std::string::npos)
      << r.err;

  // Sheet names match without regard to case, and the reply uses the workbook's own spelling. The
  // header's Description and Costcode are accepted just as descript and costcode are.
  r = run_tool(folder.path(), {"import-codes", "prices.xlsx", "--sheet", "prices"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "prices.xlsx: read as the sheet Prices of the workbook\n"
            "ES_COSTH.dbf: 1 cost codes updated, 2 added; 3 in the table\n");
  // The empty cell (None) of 2002 is taken as a blank description, not as a missing field.
  EXPECT_EQ(codes_by_key(folder), "0150|CAF\x90 SINK 1001|BASE CABINET 2002| ");
  EXPECT_EQ(dbfread_codes(folder), "0150|PL|CAF\u00c9 SINK|EA|245.0\n1001|CA|BASE CABINET|LF|120.5\n2002|DW||SF|3.35\n");

  // A code a spreadsheet stored as the number 150.
  r = run_tool(folder.path(), {"import-codes", "prices.xlsx", "--sheet", "Shortened"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("line 2: the cost code 150 is shorter than the table's codes of 4 digits (0150 shortened to "
                       "150 by a spreadsheet?)"),
            std::string::npos)
      << r.err;
  r = run_tool(folder.path(), {"import-codes", "prices.xlsx", "--sheet", "Shortened", "--pad-codes"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(codes_by_key(folder), "0150|SINK 1001|BASE CABINET 2002| ");

  // What export writes as a workbook (inline strings), import takes back.
  const std::string before = dbfread_codes(folder);
  ASSERT_EQ(run_tool(folder.path(), {"export", "codes", "--format", "xlsx", "-o", "again.xlsx"}).status, 0);
  r = run_tool(folder.path(), {"import-codes", "again.xlsx", "--replace"});
  ASSERT_EQ(r.status, 0) << r.err;
  // dbfread lists records as they are stored and export writes key order. The two agree here
  // because 0150, 1001, 2002 were already stored in that order, so the texts can be compared
  // directly.
  EXPECT_EQ(dbfread_codes(folder), before);
}

TEST(ImportWorkbook, WhatIsNoWorkbookIsToldSo) {
  DataFolder folder;
  // The two files fail at different stages: other.xlsx is a sound zip without the relationships
  // that name a workbook part, while cut.xlsx names one whose XML breaks off inside a tag.
  python(folder.path(),
         "import zipfile\n"
         "with zipfile.ZipFile('other.xlsx', 'w') as z: z.writestr('hello.txt', 'hi')\n"
         "with zipfile.ZipFile('cut.xlsx', 'w') as z:\n"
         "    z.writestr('_rels/.rels', '<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"r1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
         "Target=\"xl/workbook.xml\"/></Relationships>')\n"
         "    z.writestr('xl/workbook.xml', '<workbook><sheets><sheet name=\"A\"')\n");
  Outcome r = run_tool(folder.path(), {"import-codes", "other.xlsx"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("other.xlsx is not an xlsx workbook (it names no workbook part)"), std::string::npos) << r.err;
  r = run_tool(folder.path(), {"import-codes", "cut.xlsx"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cut.xlsx: the part xl/workbook.xml is damaged"), std::string::npos) << r.err;
  folder.write("p.csv", "1,PL,X,EA,1\n");
  // The CSV itself is good; asking for a sheet is enough to refuse it.
  r = run_tool(folder.path(), {"import-codes", "p.csv", "--sheet", "A"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("is not an xlsx workbook, so it has no sheets (--sheet)"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace cw::tool
