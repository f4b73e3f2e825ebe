// claimwright-tool export --format xlsx: the workbook read back by
// openpyxl (cell kinds, formats, frozen header, widths, the figures of the
// CSV export) and by LibreOffice, as a user opening it sees it.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/office_suite.h"
#include "tests/tool/tool_fixture.h"

namespace cw::tool {
namespace {

using namespace fixture;

// gtest builds a new fixture object for each test, so each one starts with its own fresh data
// folder, and files exported or codes added by one test cannot reach another.
class XlsxExport : public ::testing::Test {
 protected:
  // add_estimate closes the work areas when it has finished, so the estimate's files are closed
  // before a separate tool process opens them.
  void SetUp() override {
    // A cost code and a phase with leading zeros, an all-digit trade, a
    // phase description in code page 437 (0x90 is E with acute), cents that
    // round per line.
    folder.add_estimate("E77", 8, 5, 100,
                        {{"01", "KITCHEN", "0150", 10, 3.35, 10},
                         {"01", "KITCHEN", "1002", 1, 100, 0},
                         {"1", "CAF\x90", "A", 0.33, 1.01, 0},
                         {"1", "CAF\x90", "B", 0.33, 1.01, 0}},
                        "ROOF, \"HAIL\" DAMAGE");
  }
  DataFolder folder;
};

// Exports the same estimate twice, as a workbook and as the CSV the tool writes when no format is
// named, then lets one Python script read both. The output names can be relative because run_tool
// changes into the data folder first.
TEST_F(XlsxExport, CellsKeepTheirKindsAndTheFiguresAreTheCsvs) {
  Outcome r = run_tool(folder.path(), {"export", "E77", "--format", "xlsx", "-o", "e77.xlsx"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = run_tool(folder.path(), {"export", "E77", "-o", "e77.csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  // An empty folder would let the loop below pass without checking a single name, so this first
  // proves that there is something to iterate over.
  EXPECT_EQ(std::filesystem::directory_iterator(folder.path()) == std::filesystem::directory_iterator(), false);
  for (const auto& e : std::filesystem::directory_iterator(folder.path()))
    EXPECT_NE(e.path().filename().string()[0], '.') << "scratch left behind: " << e.path();

  // Each cell as kind:format:value, the frozen pane and the widths of the
  // code and description columns; then the Totals sheet beside the CSV's
  // figures.
  const std::string script = R"(import csv, datetime, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print(wb.sheetnames)
def cell(c):
    v = c.value
    if isinstance(v, datetime.datetime): v = v.date().isoformat()
    return '%s:%s:%s' % (c.data_type, c.number_format, v)
ident = {r[0].value: r[1] for r in wb['Identification'].iter_rows(min_row=2)}
for f in ('estimate', 'est_no', 'insdate', 'overhead', 'deduct', 'descript'):
    print(f, cell(ident[f]))
ws = wb['Lines']
print(ws.freeze_panes, wb['Totals'].freeze_panes, wb['Identification'].freeze_panes)
print([c.value for c in ws[1]])
print(ws.column_dimensions['C'].width >= 9, ws.column_dimensions['E'].width >= 40)
for row in ws.iter_rows(min_row=2, max_row=2):
    print(' '.join(cell(c) for c in row[:12]))
exported = []
for row in wb['Totals'].iter_rows(min_row=2, values_only=True):
    if row[1] is None: continue
    exported.append(('%s|' % (row[0] or '')) + '|'.join('%.2f' % v for v in row[2:] if v is not None))
print('\n'.join(exported))
printed = []
for r in csv.DictReader(open(sys.argv[2], newline='', encoding='utf-8-sig')):
    if r['record'] in ('phase', 'total'):
        printed.append('%s|%s|%s|%s' % (r['phase'], r['replacement'], r['depreciation'], r['acv']))
    elif r['record'] in ('overhead', 'profit'):
        printed.append('|%s|%s' % (r['value'], r['acv']))
    elif r['record'] != 'identification' and r['record'] != 'line':
        printed.append('|' + r['acv'])
print(printed == exported)
)";
  // The figures depend on rounding each line before adding. 0.33 x 1.01 is 0.3333, so lines A and
  // B give 0.33 each and phase 1 totals 0.66, where rounding the sum would give 0.67. Overhead is
  // 8% of the 130.81 ACV, 10.46, and profit 5% of it, 6.54; 130.81 + 10.46 + 6.54 = 147.81, less
  // the deductible of 100 leaves 47.81. The last True says the CSV holds the same figures in the
  // same order.
  EXPECT_EQ(python(folder.path(), script, {"e77.xlsx", "e77.csv"}),
            "['Identification', 'Lines', 'Totals']\n"
            "estimate s:@:E77\n"
            "est_no s:@:E77\n"
            "insdate d:yyyy-mm-dd:2026-11-03\n"
            "overhead n:0.00:8\n"
            "deduct n:0.00:100\n"
            "descript s:@:ROOF, \"HAIL\" DAMAGE\n"
            "A2 A2 A2\n"
            "['Phase', 'Phase description', 'Cost code', 'Trade', 'Description', 'Quantity', 'Unit', 'Unit cost', "
            "'Depreciation %', 'Replacement cost', 'Depreciation', 'ACV', 'Notes', 'Length', 'Width', 'Height', "
            "'Computed as']\n"
            "True True\n"
            "s:@:01 s:@:KITCHEN s:@:0150 n:General:None s:@:WORK 0150 n:0.00:10 s:@:SF n:0.00:3.35 n:0:10 "
            "n:0.00:33.5 n:0.00:3.35 n:0.00:30.15\n"
            "01|133.50|3.35|130.15\n"
            "1|0.66|0.00|0.66\n"
            "|134.16|3.35|130.81\n"
            "|8.00|10.46\n"
            "|5.00|6.54\n"
            "|147.81\n"
            "|100.00\n"
            "|47.81\n"
            "True\n");
}

TEST_F(XlsxExport, LibreOfficeOpensTheWorkbookWithItsAccentsAndZeros) {
  // The code gets a trade and a description that differ from those on the estimate line. The line
  // is still expected with an empty trade and WORK 0150, so the export shows what the estimate
  // holds and not what the code table says.
  folder.add_code("0150", "PL", "CAF\x90 SINK", "EA", 245);
  ASSERT_EQ(run_tool(folder.path(), {"export", "E77", "--format", "xlsx", "-o", "e77.xlsx"}).status, 0);
  ASSERT_EQ(run_tool(folder.path(), {"export", "codes", "--format", "xlsx", "-o", "codes.xlsx"}).status, 0);
  const std::string out = folder.file("lo");
  ASSERT_TRUE(cw::testing::office_convert(folder.path(), folder.file("e77.xlsx"), cw::testing::office_csv_filter(76, 2), out));
  ASSERT_TRUE(cw::testing::office_convert(folder.path(), folder.file("codes.xlsx"), cw::testing::office_csv_filter(76), out));
  const auto lines = lines_of(slurp(out + "/e77-Lines.csv"));
  // The heading row plus the four estimate lines; the index used below is therefore also the
  // number of the estimate line.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1], "01,KITCHEN,0150,,WORK 0150,10.00,SF,3.35,10,33.50,3.35,30.15,,0.00,0.00,0.00,");
  // substr counts bytes: the accented letter takes two in UTF-8, so these nine bytes end just
  // after the cost code A.
  EXPECT_EQ(lines[3].substr(0, 9), "1,CAF\u00c9,A");
  EXPECT_EQ(slurp(out + "/codes-Cost codes.csv"), "costcode,trade,descript,unit,unitcost\n0150,PL,CAF\u00c9 SINK,EA,245.00\n");
}

// Both refusals must end with status 1 and a message on standard error: first a workbook without
// -o, then an estimate number that is not in the register.
TEST(XlsxExportErrors, AWorkbookNeedsAFile) {
  DataFolder folder;
  Outcome r = run_tool(folder.path(), {"export", "codes", "--format", "xlsx"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("a workbook needs a file to go to: -o FILE.xlsx"), std::string::npos) << r.err;
  r = run_tool(folder.path(), {"export", "00999", "--format", "xlsx", "-o", "x.xlsx"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("there is no estimate 00999"), std::string::npos) << r.err;
  // A failed export must leave neither the named output nor, as the loop checks, a dot-named
  // scratch file.
  EXPECT_FALSE(std::filesystem::exists(folder.file("x.xlsx")));
  for (const auto& e : std::filesystem::directory_iterator(folder.path()))
    EXPECT_NE(e.path().filename().string()[0], '.') << "scratch left behind: " << e.path();
}

}  // namespace
}  // namespace cw::tool
