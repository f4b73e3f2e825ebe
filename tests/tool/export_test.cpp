// claimwright-tool export: an estimate and the cost codes read back by
// Python's csv and json modules.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/tool/tool_fixture.h"

namespace cw::tool {
namespace {

using namespace fixture;

// Prints, for each CSV row of kind phase, total or a summary figure, the
// record kind and the three amounts; for lines the cost code and amounts.
constexpr const char* kCsvDigest = R"(import csv, sys
raw = open(sys.argv[1], 'rb').read()
assert raw.startswith(b'\xef\xbb\xbf'), 'a CSV file starts with the byte order mark'
rows = list(csv.DictReader(open(sys.argv[1], newline='', encoding='utf-8-sig')))
for r in rows:
    if r['record'] == 'identification':
        if r['field'] in ('est_no', 'descript', 'insdate', 'overhead'):
            print('identification', r['field'], r['value'])
    elif r['record'] == 'line':
        print('line', r['phase'], r['costcode'], r['qty'], r['replacement'], r['depreciation'], r['acv'])
    else:
        print(r['record'], r['phase'], r['phasedesc'], r['replacement'], r['depreciation'], r['acv'])
)";

// Python prints a parsed number without padding, 33.50 as 33.5, and a JSON true as True, so this
// digest also shows the types of the values. The json module refuses text that begins with a byte
// order mark, so the file must not have one.
constexpr const char* kJsonDigest = R"(import json, sys
d = json.load(open(sys.argv[1], encoding='utf-8'))
print(d['estimate'], d['registered'], d['identification']['descript'], d['identification']['insdate'])
for l in d['lines']:
    print('line', l['phase'], l['costcode'], l['qty'], l['replacement'], l['depreciation'], l['acv'])
for p in d['phases']:
    print('phase', p['phase'], p['phasedesc'], p['replacement'], p['depreciation'], p['acv'])
s = d['summary']
print('summary', s['replacement'], s['depreciation'], s['acv'], s['overhead'], s['profit'], s['subtotal'],
      s['deductible'], s['net'])
)";

TEST(ExportEstimate, FiguresInCsvAndJson) {
  DataFolder folder;
  // One phase of two lines (10 at 3.35 less 10 %, 1 at 100.00), one of
  // three lines whose amounts are rounded before they are added (0.33 at
  // 1.01 is 0.33 each: 0.99, not 1.00); 8 % overhead, 5 % profit, a
  // deductible of 100. A phase description in code page 437.
  folder.add_estimate("E77", 8, 5, 100,
                      {{"01", "KITCHEN", "1001", 10, 3.35, 10},
                       {"01", "KITCHEN", "1002", 1, 100, 0},
                       {"1", "CAF\x90", "A", 0.33, 1.01, 0},
                       {"1", "CAF\x90", "B", 0.33, 1.01, 0},
                       {"1", "CAF\x90", "C", 0.33, 1.01, 0}},
                      "ROOF, \"HAIL\" DAMAGE");
  // The number is typed in lower case, yet the estimate is found and the export gives it as E77.
  Outcome r = run_tool(folder.path(), {"export", "e77", "-o", "e77.csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Lines add up first: 33.50 + 100.00 + 0.99 = 134.49, less 3.35 gives 131.14. Overhead and
  // profit are both taken from that 131.14, profit not on top of overhead, which would give 7.08.
  // Then 131.14 + 10.49 + 6.56 = 148.19, less 100.00 is 48.19. The runs of spaces are empty
  // columns: a summary figure fills only the acv column, the total all three amounts.
  EXPECT_EQ(python(folder.path(), kCsvDigest, {"e77.csv"}),
            "identification est_no E77\n"
            "identification insdate 2026-11-03\n"
            "identification descript ROOF, \"HAIL\" DAMAGE\n"
            "identification overhead 8.00\n"
            "line 01 1001 10.00 33.50 3.35 30.15\n"
            "line 01 1002 1.00 100.00 0.00 100.00\n"
            "line 1 A 0.33 0.33 0.00 0.33\n"
            "line 1 B 0.33 0.33 0.00 0.33\n"
            "line 1 C 0.33 0.33 0.00 0.33\n"
            "phase 01 KITCHEN 133.50 3.35 130.15\n"
            "phase 1 CAF\u00c9 0.99 0.00 0.99\n"
            "total   134.49 3.35 131.14\n"
            "overhead     10.49\n"  // 8 % of 131.14 = 10.4912
            "profit     6.56\n"     // 5 % of 131.14 = 6.557
            "subtotal     148.19\n"
            "deductible     100.00\n"
            "net     48.19\n");

  r = run_tool(folder.path(), {"export", "E77", "--format", "json", "-o", "e77.json"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The same figures as in the CSV, but as numbers, with the whole summary in one object instead
  // of a row per figure.
  EXPECT_EQ(python(folder.path(), kJsonDigest, {"e77.json"}),
            "E77 True ROOF, \"HAIL\" DAMAGE 2026-11-03\n"
            "line 01 1001 10.0 33.5 3.35 30.15\n"
            "line 01 1002 1.0 100.0 0.0 100.0\n"
            "line 1 A 0.33 0.33 0.0 0.33\n"
            "line 1 B 0.33 0.33 0.0 0.33\n"
            "line 1 C 0.33 0.33 0.0 0.33\n"
            "phase 01 KITCHEN 133.5 3.35 130.15\n"
            "phase 1 CAF\u00c9 0.99 0.0 0.99\n"
            "summary 134.49 3.35 131.14 10.49 6.56 148.19 100.0 48.19\n");
}

TEST(ExportEstimate, ErrorsAndStandardOutput) {
  DataFolder folder;
  // An estimate with a register record and no lines: the export must still succeed. The leading
  // zeros belong to the number, which is text.
  folder.add_estimate("00123", 0, 0, 250, {});
  Outcome r = run_tool(folder.path(), {"export", "00123"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, 13), "record,field,") << "CSV on standard output, without the byte order mark";
  // A CSV written with -o has the mark unasked, as the digest asserts; on standard output it takes
  // this option.
  r = run_tool(folder.path(), {"export", "00123", "--bom"});
  // Three bytes of mark and 13 of header. The hex escape ends at the r of record because r is no
  // hex digit; a header starting with a to f would be swallowed into it.
  EXPECT_EQ(r.out.substr(0, 16), "\xEF\xBB\xBFrecord,field,") << "asked for";
  // The summary is written even without lines, and the match also pins the CR LF row ends.
  EXPECT_NE(r.out.find("\r\nnet,,"), std::string::npos) << r.out;

  // Lines without a register record: exported as the summary prints them,
  // with a word on standard error.
  std::filesystem::copy_file(folder.file("00123.dbf"), folder.file("00777.dbf"));
  // Table and index are copied together while the register stays as it was, so 00777 has its files
  // but no record.
  std::filesystem::copy_file(folder.file("00123.ntx"), folder.file("00777.ntx"));
  r = run_tool(folder.path(), {"export", "00777", "--format", "json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"registered\": false"), std::string::npos) << r.out;
  // The warning stays off standard output, where it would spoil the JSON, and leaves the status at
  // 0.
  EXPECT_NE(r.err.find("estimate 00777 has no record in the estimate register"), std::string::npos) << r.err;

  // From here on, status 1 means a well-formed request that could not be met, status 2 a wrong
  // command line.
  r = run_tool(folder.path(), {"export", "00999"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("there is no estimate 00999"), std::string::npos) << r.err;
  r = run_tool(folder.path(), {"export", "../x"});
  EXPECT_EQ(r.status, 1) << "an estimate number never names another folder";
  // The estimate exists, so only the unknown format can cause the refusal.
  r = run_tool(folder.path(), {"export", "00123", "--format", "xml"});
  EXPECT_EQ(r.status, 2);
  // The option --data stands before the subcommand. Exporting the codes names no estimate, so the
  // missing folder is the only thing to fail on.
  r = run_tool(folder.path(), {"--data", folder.file("nowhere"), "export", "codes"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no folder"), std::string::npos) << r.err;
}

TEST(ExportCodes, CsvAndJsonInIndexOrder) {
  DataFolder folder;
  // Added in the reverse of the expected order: the index compares codes as text, so 1001 comes
  // before 20, where a numeric order would put 20 first.
  folder.add_code("20", "PL", "SINK, \"DOUBLE\"", "EA", 245);
  folder.add_code("1001", "CA", "BASE CABINET \x81", "LF", 120.5);  // 0x81 is u with diaeresis
  Outcome r = run_tool(folder.path(), {"export", "codes", "-o", "codes.csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The csv reader gives back strings, so the two decimals of 120.50 show as written, and the
  // quotation marks inside the description must survive the quoting.
  EXPECT_EQ(python(folder.path(), "import csv,sys\nfor r in csv.reader(open(sys.argv[1], newline='', encoding='utf-8-sig')): print(r)\n",
                   {"codes.csv"}),
            "['costcode', 'trade', 'descript', 'unit', 'unitcost']\n"
            "['1001', 'CA', 'BASE CABINET \u00fc', 'LF', '120.50']\n"
            "['20', 'PL', 'SINK, \"DOUBLE\"', 'EA', '245.00']\n");
  // The format name is accepted in upper case too.
  r = run_tool(folder.path(), {"export", "codes", "--format", "JSON"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before Python opens it.
  std::ofstream(folder.file("codes.json")) << r.out;
  // Here the unit cost is a number, so 245.00 reads as 245.0, and the keys print in the order they
  // have in the file.
  EXPECT_EQ(python(folder.path(), "import json,sys\nfor c in json.load(open(sys.argv[1])): print(c)\n", {"codes.json"}),
            "{'costcode': '1001', 'trade': 'CA', 'descript': 'BASE CABINET \u00fc', 'unit': 'LF', 'unitcost': 120.5}\n"
            "{'costcode': '20', 'trade': 'PL', 'descript': 'SINK, \"DOUBLE\"', 'unit': 'EA', 'unitcost': 245.0}\n");
}

}  // namespace
}  // namespace cw::tool
