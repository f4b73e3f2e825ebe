// Walks read ahead: the records after the current one, in the table's order,
// are read together in file order (DbfFile::read_scattered) and given back in
// key order. What a walk sees must be what it would see one record at a
// time: the table as it is now, after any change or other move, and damage
// reported as damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "data/dbf_file.h"
#include "data_test_support.h"

namespace cw::data {
namespace {

using testing::MemoryData;

TableLayout coded_layout(int text_width) {
  TableLayout l;
  EXPECT_TRUE(TableLayout::make({{"CODE", 'C', 6, 0}, {"NO", 'N', 7, 0}, {"TEXT", 'C', text_width, 0}}, &l).ok());
  return l;
}

// Record i (1-based) keys as a code that repeats every 997 records, so key
// order jumps all over the file and equal keys go by record number.
std::string code_of(uint32_t i) {
  std::string c = std::to_string((i * 7919u) % 997u);
  return std::string(6 - c.size(), '0') + c;
}

std::string record_of(const TableLayout& l, uint32_t i) {
  std::string rec = l.blank_record();
  const std::string no = std::to_string(i);
  rec.replace(1, 6, code_of(i));
  rec.replace(static_cast<size_t>(l.offset(1)) + 7 - no.size(), no.size(), no);
  rec.replace(static_cast<size_t>(l.offset(2)), 4, "text");
  return rec;
}

// A table R of n records with its index on CODE, closed.
void make_coded_table(MemoryData& d, uint32_t n, int text_width) {
  const TableLayout l = coded_layout(text_width);
  std::vector<std::string> records;
  records.reserve(n);
  for (uint32_t i = 1; i <= n; ++i) records.push_back(record_of(l, i));
  std::unique_ptr<Table> t;
  ASSERT_OK(Table::create(d.env(), "R", l, records, &t));
  ASSERT_OK(t->build_index("code", "R"));
  ASSERT_OK(t->close());
}

using Entry = std::pair<std::string, uint32_t>;  // key, record number

std::set<Entry> entries_of(uint32_t n) {
  std::set<Entry> e;
  for (uint32_t i = 1; i <= n; ++i) e.emplace(code_of(i), i);
  return e;
}

std::vector<uint32_t> recnos_of(const std::set<Entry>& entries) {
  std::vector<uint32_t> r;
  for (const Entry& e : entries) r.push_back(e.second);
  return r;
}

std::unique_ptr<Table> open_coded(MemoryData& d, bool read_only = false) {
  std::unique_ptr<Table> t;
  EXPECT_OK(Table::open(d.env(), "R", read_only, &t));
  if (t) {
    EXPECT_OK(t->attach_index("R"));
  }
  return t;
}

TEST(ReadAhead, AWalkInKeyOrderReadsTheTableInAFewLargeReads) {
  struct Case {
    const char* what;
    uint32_t records;
    int text_width;
  } cases[] = {
      {"a table that fits in one run", 20000, 40},
      {"a table larger than a run (34 MB)", 170000, 187},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryData d;
    make_coded_table(d, c.records, c.text_width);
    const uint64_t size = d.fs.contents("run/R.dbf").size();
    std::unique_ptr<Table> t = open_coded(d, /*read_only=*/true);
    d.fs.reset_read_counts();
    std::vector<uint32_t> seen;
    seen.reserve(c.records);
    ASSERT_OK(t->for_each([&](Table& table) {
      // The record itself, not only its number: the bytes were read ahead.
      EXPECT_EQ(table.record().number(1), table.recno());
      seen.push_back(table.recno());
      return Status::Ok();
    }));
    EXPECT_EQ(seen, recnos_of(entries_of(c.records)));
    // One read a record would be as many reads as records; the first runs
    // and the last one, short, read their records alone.
    EXPECT_LT(d.fs.reads("run/R.dbf"), c.records / 20);
    EXPECT_LT(d.fs.bytes_read("run/R.dbf"), 3 * size);
  }
}

// The same walk through the same table, stepped by a model of the index:
// after each step the record is the one after the last, in key order, of
// the table as it is now.
TEST(ReadAhead, ChangesAndOtherMovesInTheMiddleOfARunSeeTheTableAsItIsNow) {
  MemoryData d;
  const uint32_t n = 3000;
  make_coded_table(d, n, 40);
  std::set<Entry> model = entries_of(n);
  std::unique_ptr<Table> t = open_coded(d);
  auto expect_on = [&](std::set<Entry>::iterator at) {
    ASSERT_FALSE(t->eof());
    EXPECT_EQ(t->recno(), at->second);
    EXPECT_EQ(t->text("CODE"), at->first);
    EXPECT_EQ(t->record().number(1), at->second);
  };
  auto at = model.begin();
  ASSERT_OK(t->go_top());
  for (int i = 0; i < 300; ++i) {
    expect_on(at);
    ASSERT_OK(t->skip(1));
    ++at;
  }
  expect_on(at);

  // A field outside the key: the walk goes on from the same place.
  ASSERT_OK(t->replace("TEXT", "changed"));
  ASSERT_OK(t->skip(1));
  expect_on(++at);
  ASSERT_OK(t->skip(100));
  std::advance(at, 100);
  expect_on(at);

  // Back one and on again.
  ASSERT_OK(t->skip(-1));
  expect_on(--at);
  for (int i = 0; i < 50; ++i) {
    ASSERT_OK(t->skip(1));
    expect_on(++at);
  }

  // A record appended with a key further on is met on the way there.
  ASSERT_OK(t->skip(40));
  std::advance(at, 40);
  expect_on(at);
  const std::string later = std::next(at, 5)->first;
  const uint32_t current = t->recno();
  ASSERT_OK(t->append_blank());
  ASSERT_OK(t->replace("CODE", later));
  ASSERT_OK(t->replace("NO", static_cast<int>(n + 1)));
  model.emplace(later, n + 1);
  ASSERT_OK(t->go_to(current));
  for (int i = 0; i < 600; ++i) {
    ASSERT_OK(t->skip(1));
    expect_on(++at);
  }

  // The current record's key moved past every other: the next step ends
  // the walk, and back from the end is that record.
  const uint32_t moved = t->recno();
  ASSERT_OK(t->replace("CODE", "ZZZZZZ"));
  ASSERT_OK(t->skip(1));
  EXPECT_TRUE(t->eof());
  ASSERT_OK(t->skip(-1));
  EXPECT_EQ(t->recno(), moved);
  ASSERT_OK(t->index()->check_integrity());
}

TEST(ReadAhead, DamageMetInARunIsReportedNotPassedOver) {
  {
    SCOPED_TRACE("a record whose key another program changed");
    MemoryData d;
    make_coded_table(d, 3000, 40);
    // Record 2500 comes 216th in key order, well inside the first run; its
    // code changed in the file, not in the index.
    std::string dbf = d.fs.contents("run/R.dbf");
    const size_t header = 32 + 3 * 32 + 1, len = 1 + 6 + 7 + 40;
    dbf.replace(header + 2499 * len + 1, 6, "999999");
    d.fs.set_contents("run/R.dbf", dbf);
    std::unique_ptr<Table> t = open_coded(d);
    const Status st = t->for_each([](Table&) { return Status::Ok(); });
    EXPECT_EQ(st.code(), Status::Code::kCorrupt);
    EXPECT_EQ(st.message(), "index file corrupted: R.ntx");
  }
  {
    SCOPED_TRACE("a table cut short by another program during the walk");
    MemoryData d;
    make_coded_table(d, 3000, 40);
    std::unique_ptr<Table> t = open_coded(d, /*read_only=*/true);
    ASSERT_OK(t->go_top());
    ASSERT_OK(t->skip(10));
    // Without its last record, which comes 1456th in key order: the run
    // read after the first steps holds it.
    const size_t header = 32 + 3 * 32 + 1, len = 1 + 6 + 7 + 40;
    d.fs.set_contents("run/R.dbf", d.fs.contents("run/R.dbf").substr(0, header + 2999 * len));
    Status st;
    while (st.ok() && !t->eof()) st = t->skip(1);
    EXPECT_EQ(st.code(), Status::Code::kCorrupt);
    EXPECT_EQ(st.message(), "R.dbf: file shorter than its record count");
  }
}

// Records asked for few and far apart, many within each span of the file,
// and nearly all: each comes back whole and where `at` says.
TEST(ScatteredRead, EveryRecordAskedForComesBackWhereverItLies) {
  MemoryData d;
  const uint32_t n = 12000;  // 201-byte records: some 2.4 MB, three spans of the file
  make_coded_table(d, n, 187);
  std::unique_ptr<DbfFile> dbf;
  ASSERT_OK(DbfFile::open(d.fs, "run/R.dbf", false, {}, &dbf));
  std::mt19937 rng(7);
  std::vector<uint32_t> all(n);
  std::iota(all.begin(), all.end(), 1u);
  std::shuffle(all.begin(), all.end(), rng);
  std::vector<uint32_t> every_seventh;
  for (uint32_t r : all) {
    if (r % 7 == 0) every_seventh.push_back(r);
  }
  struct Case {
    const char* what;
    std::vector<uint32_t> recnos;
  } cases[] = {
      {"few and far apart", {11999, 5, 6000, 1, 12000}},
      {"a seventh of them", every_seventh},
      {"all of them", all},
  };
  const TableLayout l = coded_layout(187);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<char> out(dbf->scattered_room(c.recnos.size()));
    std::vector<uint32_t> at(c.recnos.size());
    d.fs.reset_read_counts();
    ASSERT_OK(dbf->read_scattered(c.recnos.data(), c.recnos.size(), out.data(), out.size(), at.data()));
    // Alone when far apart, else one read per span of the file.
    EXPECT_LE(d.fs.reads("run/R.dbf"), std::min<size_t>(c.recnos.size(), 3));
    for (size_t i = 0; i < c.recnos.size(); ++i) {
      ASSERT_LE(at[i] + 201u, out.size());
      ASSERT_EQ(std::string(out.data() + at[i], 201), record_of(l, c.recnos[i])) << "record " << c.recnos[i];
    }
  }
  std::vector<char> out(dbf->scattered_room(1));
  uint32_t at = 0;
  const uint32_t past = n + 1;
  EXPECT_EQ(dbf->read_scattered(&past, 1, out.data(), out.size(), &at).code(), Status::Code::kInvalid);
  d.fs.set_contents("run/R.dbf", d.fs.contents("run/R.dbf").substr(0, 200000));
  const uint32_t late = 11000;
  EXPECT_EQ(dbf->read_scattered(&late, 1, out.data(), out.size(), &at).message(),
            "R.dbf: file shorter than its record count");
}

}  // namespace
}  // namespace cw::data
