// The .dbf file format: the bytes written, and the damaged or foreign files
// that must be refused with an error naming the file.
#include <gtest/gtest.h>

#include "base/number_format.h"
#include "data/dbf_file.h"
#include "schema/layouts.h"
#include "data_test_support.h"

namespace cw::data {
namespace {

using testing::le16;
using testing::le32;
using testing::MemoryData;

// These tests pin the .dbf format from both sides. They compare the bytes a table writes with
// offsets worked out by hand, and they feed altered bytes back to see how opening and reading
// answer. Most build on the three-field layout below, whose record is 19 bytes: a deletion flag,
// then widths 2, 8 and 8. Files live in a fresh in-memory location for each test or case, so one
// case's damage can't reach the next. A table is closed before its final bytes are taken for
// comparison.
TableLayout small_layout() {
  TableLayout l;
  EXPECT_TRUE(TableLayout::make({{"PHASE", 'C', 2, 0}, {"QTY", 'N', 8, 2}, {"INSDATE", 'D', 8, 0}}, &l).ok());
  return l;
}

// A valid file with one record, as this program writes it.
std::string one_record_file(MemoryData& d) {
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and can't be
  // used in a function that returns a string.
  std::unique_ptr<Table> t;
  EXPECT_TRUE(Table::create(d.env(), "SMALL", small_layout(), &t).ok());
  EXPECT_TRUE(t->append_blank().ok());
  EXPECT_TRUE(t->replace("PHASE", "1").ok());
  EXPECT_TRUE(t->replace("QTY", 3.5).ok());
  EXPECT_TRUE(t->replace("INSDATE", Date{2024, 2, 29}).ok());
  EXPECT_TRUE(t->close().ok());
  return d.fs.contents("run/SMALL.dbf");
}

TEST(DbfFormat, WritesTheStandardDbaseIIILayout) {
  MemoryData d;
  const std::string f = one_record_file(d);
  // The fixed part, three 32-byte descriptors and the end mark make 129 bytes. With one 19-byte
  // record and the closing 0x1A the file is 149 bytes, and the offsets in the tests below rest on
  // these numbers.
  const size_t header_len = 32 + 3 * 32 + 1;
  ASSERT_EQ(f.size(), header_len + 19 + 1);
  EXPECT_EQ(static_cast<unsigned char>(f[0]), 0x03);
  // Last update: the clock's 2026-12-22 as year - 1900, month, day.
  EXPECT_EQ(f.substr(1, 3), std::string({static_cast<char>(126), 12, 22}));
  EXPECT_EQ(f.substr(4, 4), le32(1));
  EXPECT_EQ(f.substr(8, 2), le16(header_len));
  EXPECT_EQ(f.substr(10, 2), le16(19));
  // No index was ever built: no stamp, no stale mark.
  EXPECT_EQ(f.substr(12, 17), std::string(17, '\0'));
  // The code page mark of code page 437, so that other readers decode the text.
  EXPECT_EQ(f[29], '\x01');
  EXPECT_EQ(f.substr(30, 2), std::string(2, '\0'));
  auto descriptor = [&](int i) { return f.substr(32 + 32 * static_cast<size_t>(i), 32); };
  // Within a descriptor the name fills bytes 0 to 10, the type is byte 11, the width byte 16 and
  // the decimals byte 17. The explicit length of 18 keeps the embedded zero bytes, at which a
  // plain C string would stop.
  EXPECT_EQ(descriptor(0), std::string("PHASE\0\0\0\0\0\0C\0\0\0\0\x02\0", 18) + std::string(14, '\0'));
  EXPECT_EQ(descriptor(1), std::string("QTY\0\0\0\0\0\0\0\0N\0\0\0\0\x08\x02", 18) + std::string(14, '\0'));
  EXPECT_EQ(descriptor(2), std::string("INSDATE\0\0\0\0D\0\0\0\0\x08\0", 18) + std::string(14, '\0'));
  EXPECT_EQ(f[header_len - 1], '\x0d');
  // Read as flag " ", PHASE "1 ", QTY "    3.50" and INSDATE "20240229": text is padded on the
  // right, numbers on the left.
  EXPECT_EQ(f.substr(header_len, 19), " 1     3.5020240229");
  EXPECT_EQ(f.back(), '\x1a');
}

TEST(DbfFormat, AppendedRecordIsBlankUntilReplaced) {
  MemoryData d;
  std::unique_ptr<Table> t;
  ASSERT_OK(Table::create(d.env(), "SMALL", small_layout(), &t));
  ASSERT_OK(t->append_blank());
  EXPECT_EQ(t->text("PHASE"), "  ");
  EXPECT_EQ(t->number("QTY"), 0.0);
  EXPECT_TRUE(t->date("INSDATE").empty());
  ASSERT_OK(t->close());
  std::string f = d.fs.contents("run/SMALL.dbf");
  // The range starts at the deletion flag, so it also shows that a new record is not marked
  // deleted.
  EXPECT_EQ(f.substr(129, 19), std::string(19, ' '));
}

struct Damage {
  const char* what;
  // Edits the bytes of a valid file in place, so a case breaks just what it names.
  std::function<void(std::string&)> change;
  const char* expected;  // part of the message
};

TEST(DbfFormat, DamagedOrForeignFilesAreRefusedNamingTheFile) {
  // Descriptors start at 32, 64 and 96, the end mark is at 128 and the record at 129. Some cases
  // pass the size check on purpose: a record length of 20 still ends at 129 + 20 = 149. The huge
  // count guards the arithmetic: in 32 bits, 129 + 0xFFFFFFFF * 19 wraps to 110, which would seem
  // to fit. A QTY width of 30 also spoils the sum of the widths, so its expected message requires
  // the field's own check to come first.
  const Damage cases[] = {
      {"cut inside the header", [](std::string& f) { f.resize(20); }, "too short for a table header"},
      {"empty file", [](std::string& f) { f.clear(); }, "too short for a table header"},
      {"version byte of a later format", [](std::string& f) { f[0] = 0x30; }, "not a dBASE III table (version byte 30)"},
      {"header length past the end", [](std::string& f) { f.replace(8, 2, le16(5000)); },
       "header length past the end of the file"},
      {"header length too small", [](std::string& f) { f.replace(8, 2, le16(40)); }, "header length too small"},
      {"record count past the end", [](std::string& f) { f.replace(4, 4, le32(3)); },
       "record count past the end of the file"},
      {"huge record count", [](std::string& f) { f.replace(4, 4, le32(0xFFFFFFFFu)); },
       "record count past the end of the file"},
      {"record length disagrees", [](std::string& f) { f.replace(10, 2, le16(20)); },
       "field widths do not add up to the record length"},
      {"field width disagrees", [](std::string& f) { f[32 + 16] = 3; },
       "field widths do not add up to the record length"},
      {"unknown field type", [](std::string& f) { f[32 + 11] = 'X'; }, "unknown field type X"},
      {"memo field", [](std::string& f) { f[32 + 11] = 'M'; }, "unknown field type M"},
      {"date not 8 wide", [](std::string& f) { f[96 + 16] = 9; }, "a date field is 8 wide"},
      {"numeric wider than 19", [](std::string& f) { f[64 + 16] = 30; }, "bad width"},
      {"decimals not below the width", [](std::string& f) { f[64 + 17] = 8; }, "too many decimals"},
      {"field name of control bytes", [](std::string& f) { f[32] = '\x01'; }, "bad field name"},
      {"empty field name", [](std::string& f) { f[32] = '\0'; }, "bad field name"},
      {"no terminator", [](std::string& f) { f[128] = ' '; }, "no end mark after the field descriptors"},
      {"no fields", [](std::string& f) { f[32] = '\x0d'; f.replace(8, 2, le16(65)); }, "no fields"},
      {"header length a byte too large", [](std::string& f) { f.replace(8, 2, le16(130)); },
       "header length does not match its fields"},
      {"deletion flag neither blank nor *", [](std::string& f) { f[129] = '1'; },
       "record 1 has no valid deletion mark"},
  };
  for (const auto& c : cases) {
    MemoryData d;
    std::string f = one_record_file(d);
    c.change(f);
    d.fs.set_contents("run/BAD.dbf", f);
    Status st = d.areas.use("BAD");
    EXPECT_EQ(st.code(), Status::Code::kCorrupt) << c.what << ": " << st.message();
    EXPECT_NE(st.message().find("BAD.dbf"), std::string::npos) << c.what << ": " << st.message();
    EXPECT_NE(st.message().find(c.expected), std::string::npos) << c.what << ": " << st.message();
    // A refused file must not stay behind as the current table of the work area.
    EXPECT_EQ(d.areas.current(), nullptr) << c.what;
  }
}

TEST(DbfFormat, FileCutShortAfterOpeningIsAnErrorNotBlankRecords) {
  MemoryData d;
  one_record_file(d);
  std::unique_ptr<DbfFile> dbf;
  ASSERT_OK(DbfFile::open(d.fs, "run/SMALL.dbf", true, {}, &dbf));
  std::string f = d.fs.contents("run/SMALL.dbf");
  // Byte 135 lies six bytes into record 1, after the header was accepted with a count of 1. The
  // read has to notice the short data itself, since the check made on opening is past.
  d.fs.set_contents("run/SMALL.dbf", f.substr(0, 135));
  std::string rec;
  EXPECT_EQ(dbf->read_record(1, &rec).code(), Status::Code::kCorrupt);
}

TEST(DbfFormat, InterruptedAppendOpensWithTheCountedRecordsAndIsOverwritten) {
  MemoryData d;
  std::string f = one_record_file(d);
  // A second record and its end mark reached the file, the count did not;
  // and a stray half record after it.
  f.pop_back();
  // A complete 19-byte record: flag, "9 ", "   99.00" and "19991231". Its values differ from those
  // of the first record, so leftovers would be recognised.
  f += " 9    99.0019991231";
  f += "\x1a 8   ";
  d.fs.set_contents("run/SMALL.dbf", f);
  ASSERT_OK(d.areas.use("small"));
  Table* t = d.areas.current();
  // The header's count decides, not the file's size, which has room for a second record.
  EXPECT_EQ(t->record_count(), 1u);
  ASSERT_OK(t->go_bottom());
  EXPECT_EQ(t->text("PHASE"), "1 ");
  ASSERT_OK(t->append_blank());
  ASSERT_OK(t->replace("PHASE", "2"));
  ASSERT_OK(d.areas.close());
  // Opened again so that the checks read what reached the file, not what the table held in memory.
  ASSERT_OK(d.areas.use("SMALL"));
  t = d.areas.current();
  ASSERT_EQ(t->record_count(), 2u);
  ASSERT_OK(t->go_to(2));
  EXPECT_EQ(t->text("PHASE"), "2 ");
  // Only PHASE was replaced, so 99 here would mean that the append had let the old bytes show
  // through.
  EXPECT_EQ(t->number("QTY"), 0.0);
}

TEST(DbfFormat, NumbersAreStoredAsDbaseStoresThemOrOverflow) {
  struct Case {
    int width, dec;
    double value;
    const char* stored;  // nullptr: overflow
  };
  // The fit is judged on the rounded text. In width 3, 999.4 becomes "999" and fits, while 999.5
  // becomes "1000" and does not. A minus sign takes a place: "-99.99" fills width 6, "-100.00"
  // needs 7. The double nearest 1.005 lies just below it, yet 1.01 is expected, so plain rounding
  // of the binary value won't do. A small negative that rounds to zero loses its sign.
  const Case cases[] = {
      {6, 2, 999.99, "999.99"}, {6, 2, 1000, nullptr},   {6, 2, -99.99, "-99.99"}, {6, 2, -100, nullptr},
      {6, 2, 99.995, "100.00"}, {6, 2, 0, "  0.00"},     {3, 0, 5, "  5"},         {3, 0, 999.4, "999"},
      {3, 0, 999.5, nullptr},   {10, 2, 1.005, "      1.01"}, {8, 2, -0.001, "    0.00"},
  };
  for (const auto& c : cases) {
    MemoryData d;
    TableLayout l;
    ASSERT_OK(TableLayout::make({{"AMOUNT", 'N', c.width, c.dec}}, &l));
    ASSERT_OK(d.areas.create_table("NUMS", l));
    Table* t = d.areas.current();
    ASSERT_OK(t->append_blank());
    // A known value goes in first, so that an overflow has something to preserve.
    ASSERT_OK(t->replace("AMOUNT", 7));
    Status st = t->replace("AMOUNT", c.value);
    if (c.stored == nullptr) {
      EXPECT_EQ(st.code(), Status::Code::kOverflow) << c.value;
      EXPECT_EQ(st.message(), "field numeric overflow");
      EXPECT_EQ(t->number("AMOUNT"), 7.0) << "an overflow leaves the field as it was";
    } else {
      ASSERT_OK(st);
      EXPECT_EQ(t->text("AMOUNT"), c.stored) << c.value;
    }
    ASSERT_OK(d.areas.close());
    std::string f = d.fs.contents("run/NUMS.dbf");
    // The value starts at 66: the fixed header, one descriptor, the end mark and the deletion
    // flag. After an overflow the file too must still hold the 7.
    EXPECT_EQ(f.substr(32 + 32 + 1 + 1, static_cast<size_t>(c.width)),
              c.stored ? std::string(c.stored) : str_number(7, c.width, c.dec));
  }
}

TEST(DbfFormat, ReplaceCutsOrPadsTextAndChecksTypes) {
  MemoryData d;
  ASSERT_OK(d.areas.create_table("SMALL", small_layout()));
  Table* t = d.areas.current();
  ASSERT_OK(t->append_blank());
  // Field names are matched without regard to case, and text longer than the field loses its tail
  // without an error.
  ASSERT_OK(t->replace("phase", "ABC"));
  EXPECT_EQ(t->text("PHASE"), "AB");
  ASSERT_OK(t->replace("Phase", ""));
  EXPECT_EQ(t->text("PHASE"), "  ");
  // The type of the value counts, not its content: digits given as text are refused for a numeric
  // field.
  EXPECT_EQ(t->replace("QTY", "12").code(), Status::Code::kInvalid);
  EXPECT_EQ(t->replace("PHASE", 1.0).code(), Status::Code::kInvalid);
  EXPECT_EQ(t->replace("NOSUCH", "x").code(), Status::Code::kInvalid);
  // Reading an unknown field, or one of the wrong type, throws, whereas replace reports the same
  // mistakes through its Status.
  EXPECT_THROW((void)t->text("NOSUCH"), std::invalid_argument);
  EXPECT_THROW((void)t->number("PHASE"), std::invalid_argument);
}

TEST(DbfFormat, FieldsOfTheRecordPastTheEndReadBlank) {
  MemoryData d;
  one_record_file(d);
  ASSERT_OK(d.areas.use("SMALL"));
  Table* t = d.areas.current();
  // Opening leaves the table on record 1, so one step passes the only record. The position is then
  // the record count plus one.
  ASSERT_OK(t->skip(1));
  ASSERT_TRUE(t->eof());
  EXPECT_EQ(t->recno(), 2u);
  EXPECT_EQ(t->text("PHASE"), "  ");
  EXPECT_EQ(t->number("QTY"), 0.0);
  EXPECT_TRUE(t->date("INSDATE").empty());
  // Reading past the end is allowed, but there is no record to write to, so replace must refuse.
  EXPECT_EQ(t->replace("PHASE", "9").code(), Status::Code::kInvalid);
}

}  // namespace
}  // namespace cw::data
