// claimwright-tool salvage on damaged tables: every whole record is kept,
// byte for byte as in the original, in a new table whose index the data
// engine attaches and walks; each record not kept is reported with its
// reason; the damaged file is never changed. check names salvage for a
// damaged table.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "base/little_endian.h"
#include "data/dbf_file.h"
#include "tests/tool/tool_fixture.h"
#include "tool/table_salvage.h"

namespace cw::tool {
namespace {

using namespace fixture;
namespace fs = std::filesystem;

// Damages a table in a known way, runs the salvage or check command on it, and compares what is
// kept, what is reported and what stays untouched. SetUp builds a six-line estimate and keeps its
// bytes in original; each case alters a copy, and record() cuts the expected records from the
// undamaged bytes. The new table is read back through its index by the data engine, so a wrong
// index fails as surely as a wrong record. The damage is placed by byte offset, so the two sizes
// here must match the real file layout.
constexpr size_t kHeader = 32 + 32 * 14 + 1;  // an estimate file's header
// The deletion mark and then the 14 field widths, three of them 7 wide: 183 bytes in all.
constexpr size_t kRecord = 1 + 2 + 24 + 4 + 2 + 40 + 7 * 3 + 1 + 8 + 3 + 9 + 3 + 65;

class SalvageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<Line> lines;
    // The phases run 02, 03, 01, 02, 03, 01, so phase order differs from record order.
    for (int i = 1; i <= 6; ++i)
      lines.push_back({"0" + std::to_string(i % 3 + 1), "ROOM", std::to_string(1000 + i), 1.0 * i, 2.5, 10});
    folder.add_estimate("00123", 8, 5, 100, lines);
    original = folder.read("00123.dbf");
    // 481 + 6 x 183 + 1 = 1580, the last byte being the end-of-file mark. If the layout changed,
    // this stops the test before a case damages the wrong bytes.
    ASSERT_EQ(original.size(), kHeader + 6 * kRecord + 1);
  }
  // n counts from 1 as record numbers do: record 1 starts at offset 481, record 2 at 664.
  std::string record(int n) const { return original.substr(kHeader + (n - 1) * kRecord, kRecord); }

  // The records of a table, read by the data engine through its index
  // (which must therefore be whole and in step), in record-number order.
  std::vector<std::string> records_through_index(const std::string& dir, const std::string& name) {
    data::PosixFileSystem posix;
    data::DataLocation location(posix, dir);
    FixedClock clock;
    data::WorkAreas areas(location, clock);
    EXPECT_TRUE(areas.use(name, name).ok()) << "the new table opens with its index";
    // The walk follows the index; the map puts the records back in record-number order and holds a
    // record met twice only once.
    std::map<uint32_t, std::string> by_recno;
    data::Table* t = areas.current();
    // The EXPECT above does not end the function, so a table that failed to open has to be caught
    // here before t is used.
    if (!t) return {};
    EXPECT_TRUE(t->go_top().ok());
    while (!t->eof()) {
      std::string bytes;
      EXPECT_TRUE(t->read_record(t->recno(), &bytes).ok());
      by_recno[t->recno()] = bytes;
      EXPECT_TRUE(t->skip().ok());
    }
    std::vector<std::string> out;
    for (auto& [n, b] : by_recno) out.push_back(b);
    // A record missing from the index makes the distinct records fewer than the table's own count.
    EXPECT_EQ(out.size(), t->record_count());
    return out;
  }

  DataFolder folder;
  std::string original;
};

TEST_F(SalvageTest, EveryWholeRecordIsKeptAndTheRestReported) {
  const struct {
    const char* what;
    std::function<std::string(std::string)> damage;
    std::vector<int> kept;
    // Each text must appear somewhere in the output; other lines may stand around them.
    std::vector<std::string> reported;
  } cases[] = {
      {"truncated in a record",
       [](std::string b) { return b.substr(0, kHeader + 3 * kRecord + 50); },
       {1, 2, 3},
       {"the header counts 6 records, the file holds 3 whole ones",
        "record 4: cut off by the end of the file (50 of its 183 bytes are there)",
        "records 5 to 6: not in the file (it ends before them)"}},
      {"a damaged deletion flag",
       [](std::string b) { return b.replace(kHeader + 1 * kRecord, 1, 1, '\0'); },
       {1, 3, 4, 5, 6},
       {"record 2: its deletion mark is the byte 00, neither a blank nor *"}},
      {"a header length that does not fit the fields",
       [](std::string b) {
         // Bytes 8 and 9 of a DBF header hold its length, low byte first. They now say 488 while
         // the records still start at 481.
         put_le16(&b[8], static_cast<uint16_t>(kHeader + 7));
         return b;
       },
       {1, 2, 3, 4, 5, 6},
       {"the header length is 488, the records start at 481"}},
      {"the records a byte further than the header says",
       [](std::string b) { return b.insert(kHeader, 1, '\0'); },
       {1, 2, 3, 4, 5, 6},
       {"the header length is 481, the records start at 482"}},
      {"fields of garbage",
       [](std::string b) {
         // The replacement is as long as the field, so nothing behind it moves. Record 3 starts at
         // 847 and QTY lies 95 bytes into it, at 942.
         b.replace(kHeader + 2 * kRecord + 1 + 2 + 24 + 4 + 2 + 40 + 21 + 1, 8, "  1x.50 ");  // QTY of record 3
         return b.replace(kHeader + 4 * kRecord + 1 + 2 + 24 + 4 + 2 + 5, 1, 1, '\x07');  // DESCRIPT of record 5
       },
       {1, 2, 4, 6},
       {"record 3: the field QTY is not a number (\"  1x.50 \")",
        "record 5: the field DESCRIPT holds control bytes"}},
      {"a record marked deleted is whole",
       [](std::string b) { return b.replace(kHeader + 3 * kRecord, 1, 1, '*'); },
       {1, 2, 3, 4, 5, 6},
       {"6 records kept (1 of them marked deleted, as they were), 0 not kept"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // damage takes its argument by value, so original stays whole for the next case and for
    // record().
    std::string damaged = c.damage(original);
    folder.write("00123.dbf", damaged);
    // Output left by the previous case could otherwise pass for this one's.
    fs::remove_all(folder.file("salvaged"));
    Outcome r = run_tool(folder.path(), {"salvage", "00123"});
    // Records that could not be kept do not make the command fail; they are told in its output.
    ASSERT_EQ(r.status, 0) << r.err;
    for (const auto& line : c.reported) EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    EXPECT_NE(r.out.find("written: ./salvaged/00123.dbf with its index ./salvaged/00123.ntx"), std::string::npos)
        << r.out;
    EXPECT_EQ(folder.read("00123.dbf"), damaged) << "the damaged file is never changed";

    std::vector<std::string> expected;
    for (int n : c.kept) {
      std::string rec = record(n);
      // This case alone changes a byte of a record that is kept, and the mark must survive: record
      // 4 comes back with its *, not dropped and not undeleted.
      if (std::string(c.what) == "a record marked deleted is whole" && n == 4) rec[0] = '*';
      expected.push_back(rec);
    }
    EXPECT_EQ(records_through_index(folder.file("salvaged"), "00123"), expected);
  }
}

TEST_F(SalvageTest, AMasterTableGetsItsOwnIndexAndTheDamagedTableIsNeverTheOutput) {
  folder.add_code("1001", "CA", "BASE CABINET", "LF", 120.5);
  folder.add_code("0900", "PL", "SINK", "EA", 245);
  const std::string costs = folder.read("ES_COSTH.dbf");
  // Records lie in the order they were added, so the cut falls on 0900 although its code sorts
  // first.
  std::string damaged = costs.substr(0, costs.size() - 10);  // the second code cut off
  folder.write("ES_COSTH.dbf", damaged);
  // Input and output are spelled differently, with and without .dbf, yet name the same table, and
  // that has to be noticed before anything is written.
  Outcome r = run_tool(folder.path(), {"salvage", "ES_COSTH.dbf", "-o", "ES_COSTH"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("would replace the damaged one"), std::string::npos) << r.err;
  EXPECT_EQ(folder.read("ES_COSTH.dbf"), damaged);

  fs::create_directories(folder.file("new"));
  r = run_tool(folder.path(), {"salvage", "ES_COSTH.dbf", "-o", "new/ES_COSTH.dbf"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("1 record kept, 1 not kept"), std::string::npos) << r.out;
  // The index of a master table does not share the table's name, unlike an estimate's 00123.ntx.
  EXPECT_TRUE(fs::exists(folder.file("new/Es_costx.ntx"))) << r.out;
  data::PosixFileSystem posix;
  data::DataLocation location(posix, folder.file("new"));
  FixedClock clock;
  data::WorkAreas areas(location, clock);
  ASSERT_TRUE(areas.use("ES_COSTH", "Es_costx").ok());
  bool found = false;
  // The kept code is looked up by key, which shows that the new index was built on the right
  // field.
  ASSERT_TRUE(areas.current()->seek("1001", &found).ok());
  EXPECT_TRUE(found);
}

// An all-blank number or date counts as whole. A number may lack its decimals, as 12 does, but not
// end in a point or have its sign apart from the digits. A date must exist, so 30 February fails.
// Text may hold high bytes such as E9 but no control bytes.
TEST(SalvageFields, WhatParsesAsItsType) {
  const data::FieldDef num{"QTY", 'N', 8, 2}, date{"D", 'D', 8, 0}, text{"T", 'C', 4, 0}, logical{"L", 'L', 1, 0};
  const struct {
    const data::FieldDef& f;
    const char* text;
    bool whole;
  } cases[] = {
      {num, "   12.50", true},  {num, "        ", true},  {num, "  -12.50", true}, {num, "      12", true},
      {num, "  12.5x ", false}, {num, "   12.  ", false}, {num, "  - 1.00", false}, {num, "   1-.00", false},
      {num, "       -", false}, {date, "20261225", true}, {date, "        ", true}, {date, "20260230", false},
      {date, "2026 225", false}, {text, "AB \xE9", true}, {text, "AB\x01 ", false}, {logical, "T", true},
      {logical, "?", true},     {logical, "x", false},
  };
  // field_fault answers with a reason, so an empty string means the field is whole.
  for (const auto& c : cases)
    EXPECT_EQ(field_fault(c.f, c.text).empty(), c.whole) << c.f.type << " \"" << c.text << "\"";
}

TEST_F(SalvageTest, CheckNamesSalvageForADamagedTable) {
  // Two whole records and 5 bytes of the third are left, while the header still counts six.
  folder.write("00123.dbf", original.substr(0, kHeader + 2 * kRecord + 5));
  Outcome r = run_tool(folder.path(), {"check"});
  EXPECT_EQ(r.status, 1);
  // The message gives the command with the table's path, ready to be run from this folder.
  EXPECT_NE(r.out.find("claimwright-tool salvage ./00123.dbf"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace cw::tool
