// A table with its index: key order, the record pointer, seek, changes,
// pack, and how an index is tied to its table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>

#include "schema/layouts.h"
#include "data_test_support.h"
#include "tests/support/ntx_pages.h"

namespace cw::data {
namespace {

using testing::MemoryData;

struct Line {
  const char* phase;
  const char* costcode;
  const char* descript;
};

// A fresh estimate (table and index) open in work area 1, with `lines`.
void open_estimate(MemoryData& d, const char* est_no, const std::vector<Line>& lines) {
  ASSERT_OK(ensure_master_tables(d.areas));
  ASSERT_OK(create_estimate_files(d.areas, est_no));
  ASSERT_OK(d.areas.select(1));
  ASSERT_OK(d.areas.use(est_no, est_no));
  Table* t = d.areas.current();
  for (const auto& l : lines) {
    ASSERT_OK(t->append_blank());
    ASSERT_OK(t->replace("PHASE", l.phase));
    ASSERT_OK(t->replace("COSTCODE", l.costcode));
    ASSERT_OK(t->replace("DESCRIPT", l.descript));
  }
}

std::vector<std::string> walk(Table& t, const char* field = "DESCRIPT") {
  std::vector<std::string> out;
  EXPECT_OK(t.for_each([&](Table& tb) {
    std::string s = tb.text(field);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    out.push_back(s);
    return Status::Ok();
  }));
  return out;
}

TEST(KeyOrder, PhaseAndCostCodeCompareAsBlankPaddedTexts) {
  MemoryData d;
  open_estimate(d, "123     ", {{"10", "0100", "ten"},
                                {"1", "0200", "one-0200"},
                                {"2A", "", "twoA"},
                                {"1", "", "one-blank"},
                                {"1", "0200", "one-0200-again"},
                                {"2", "0001", "two"}});
  Table* t = d.areas.current();
  EXPECT_EQ(t->key_expression(), "phase+Costcode");
  // "1 " sorts before "10", a line without cost code first in its phase,
  // equal keys both kept, in the order they were added.
  EXPECT_EQ(walk(*t), (std::vector<std::string>{"one-blank", "one-0200", "one-0200-again", "ten", "two", "twoA"}));
  EXPECT_EQ(t->index()->entry_count(), 6u);
  ASSERT_OK(t->index()->check_integrity());
  // Estimate 123 with its trailing blanks lives in 123.dbf and 123.ntx.
  EXPECT_TRUE(d.fs.exists("run/123.dbf"));
  EXPECT_TRUE(d.fs.exists("run/123.ntx"));
}

TEST(KeyOrder, NumbersAndDatesKeyByTheirStoredText) {
  MemoryData d;
  TableLayout l;
  ASSERT_OK(TableLayout::make({{"NAME", 'C', 3, 0}, {"DEPREC", 'N', 3, 0}, {"WHEN", 'D', 8, 0}}, &l));
  ASSERT_OK(d.areas.create_table("MIX", l));
  Table* t = d.areas.current();
  struct R {
    const char* name;
    int deprec;
    Date when;
  };
  for (R r : {R{"ten", 10, {2001, 1, 1}}, R{"zro", 0, {2000, 6, 1}}, R{"fiv", 5, {1999, 12, 31}}, R{"blk", 0, {}}}) {
    ASSERT_OK(t->append_blank());
    ASSERT_OK(t->replace("NAME", r.name));
    if (std::string(r.name) != "blk") {
      ASSERT_OK(t->replace("DEPREC", r.deprec));
    }
    ASSERT_OK(t->replace("WHEN", r.when));
  }
  ASSERT_OK(d.areas.index_on("deprec", "MIXN"));
  // A never-set number keys as 0: equal to the zero, so after it by record.
  EXPECT_EQ(walk(*t, "NAME"), (std::vector<std::string>{"zro", "blk", "fiv", "ten"}));
  ASSERT_OK(d.areas.index_on("When+NAME", "MIXD"));
  EXPECT_EQ(walk(*t, "NAME"), (std::vector<std::string>{"blk", "fiv", "zro", "ten"}));
  EXPECT_EQ(d.areas.index_on("when+", "MIXX").code(), Status::Code::kInvalid);
  EXPECT_EQ(d.areas.index_on("when+nosuch", "MIXX").code(), Status::Code::kInvalid);
}

TEST(Seek, FindsTheFirstKeyWithThePrefixOrGoesToTheEnd) {
  MemoryData d;
  open_estimate(d, "S1", {{"1", "0200", "a"}, {"10", "0100", "b"}, {"1", "0100", "c"}, {"2", "", "d"}});
  Table* t = d.areas.current();
  struct Case {
    const char* prefix;
    bool found;
    const char* descript;  // when found
  };
  const Case cases[] = {
      {"1", true, "c"},        {"1 ", true, "c"},      {"1 0200", true, "a"}, {"10", true, "b"},
      {"2", true, "d"},        {"2 ", true, "d"},      {"2     ", true, "d"}, {"3", false, ""},
      {"0", true, "c"},        // no: see below
      {"1 0300", false, ""},   {"", true, "c"},        {"2       x", false, ""},
  };
  for (const auto& c : cases) {
    bool found = false;
    ASSERT_OK(t->seek(c.prefix, &found));
    if (std::string(c.prefix) == "0") {
      // No key begins with "0": not found, at the end, though keys follow it.
      EXPECT_FALSE(found);
      EXPECT_TRUE(t->eof());
      continue;
    }
    EXPECT_EQ(found, c.found) << "'" << c.prefix << "'";
    EXPECT_EQ(t->found(), c.found);
    if (c.found) {
      EXPECT_EQ(t->text("DESCRIPT").substr(0, 1), c.descript) << "'" << c.prefix << "'";
    } else {
      EXPECT_TRUE(t->eof()) << "'" << c.prefix << "'";
      EXPECT_EQ(t->recno(), 5u);
    }
  }
  // After a seek the record order goes on from the found record.
  ASSERT_OK(t->seek("1 02"));
  ASSERT_OK(t->skip(1));
  EXPECT_EQ(t->text("PHASE"), "10");
  t->detach_index();
  EXPECT_EQ(t->seek("1").code(), Status::Code::kInvalid);
}

TEST(Cursor, EndsOfTheTableAsDbaseHasThem) {
  MemoryData d;
  open_estimate(d, "C1", {});
  Table* t = d.areas.current();
  ASSERT_OK(t->go_top());
  EXPECT_TRUE(t->eof());
  EXPECT_TRUE(t->bof());
  EXPECT_EQ(t->recno(), 1u);
  long moved = -1;
  ASSERT_OK(t->skip(-1, &moved));
  EXPECT_EQ(moved, 0);
  EXPECT_TRUE(t->bof());

  for (const char* p : {"3", "1", "2"}) {
    ASSERT_OK(t->append_blank());
    ASSERT_OK(t->replace("PHASE", p));
    ASSERT_OK(t->replace("DESCRIPT", p));
  }
  // Index order: 1 (rec 2), 2 (rec 3), 3 (rec 1).
  ASSERT_OK(t->go_top());
  EXPECT_EQ(t->recno(), 2u);
  EXPECT_FALSE(t->bof());
  ASSERT_OK(t->skip(-1, &moved));
  EXPECT_TRUE(t->bof());
  EXPECT_EQ(moved, 0);
  EXPECT_EQ(t->recno(), 2u) << "before the first record the pointer stays on it";
  ASSERT_OK(t->skip(5, &moved));
  EXPECT_EQ(moved, 2);
  EXPECT_TRUE(t->eof());
  EXPECT_FALSE(t->bof());
  EXPECT_EQ(t->recno(), 4u);
  ASSERT_OK(t->skip(1, &moved));
  EXPECT_EQ(moved, 0);
  ASSERT_OK(t->skip(-1, &moved));
  EXPECT_EQ(moved, 1);
  EXPECT_EQ(t->recno(), 1u) << "one step back from the end is the last record";
  ASSERT_OK(t->go_bottom());
  EXPECT_EQ(t->recno(), 1u);
  ASSERT_OK(t->skip(-2, &moved));
  EXPECT_EQ(moved, 2);
  EXPECT_EQ(t->recno(), 2u);

  // go_to keeps the index order for the next skip; out of range is the end.
  ASSERT_OK(t->go_to(3));
  ASSERT_OK(t->skip(1));
  EXPECT_EQ(t->recno(), 1u);
  ASSERT_OK(t->go_to(4));
  EXPECT_TRUE(t->eof());
  ASSERT_OK(t->go_to(0));
  EXPECT_TRUE(t->eof());

  // Without the index: record order.
  t->detach_index();
  ASSERT_OK(t->go_top());
  EXPECT_EQ(t->recno(), 1u);
  ASSERT_OK(t->skip(2, &moved));
  EXPECT_EQ(moved, 2);
  EXPECT_EQ(t->recno(), 3u);
  ASSERT_OK(t->skip(-5, &moved));
  EXPECT_EQ(moved, 2);
  EXPECT_TRUE(t->bof());
  EXPECT_EQ(t->recno(), 1u);
}

TEST(Cursor, BrowserSkipStaysOnTheRecords) {
  MemoryData d;
  open_estimate(d, "C2", {{"1", "", "a"}, {"2", "", "b"}, {"3", "", "c"}, {"4", "", "d"}});
  Table* t = d.areas.current();
  struct Step {
    long n;
    long moved;
    const char* at;
  };
  // From the top: each request, what the browser was told, where it stands.
  const Step steps[] = {{2, 2, "c"}, {5, 1, "d"}, {1, 0, "d"}, {-10, -3, "a"}, {-1, 0, "a"}, {3, 3, "d"}, {0, 0, "d"}};
  ASSERT_OK(t->go_top());
  for (const auto& s : steps) {
    long moved = 99;
    ASSERT_OK(t->skip_rows(s.n, &moved));
    EXPECT_EQ(moved, s.moved) << s.n;
    EXPECT_EQ(t->text("DESCRIPT").substr(0, 1), s.at) << s.n;
    EXPECT_FALSE(t->eof());
  }
  // After a failed seek the browser steps back onto the last record.
  ASSERT_OK(t->seek("9"));
  long moved = 0;
  ASSERT_OK(t->skip_rows(-1, &moved));
  EXPECT_EQ(moved, -1);
  EXPECT_EQ(t->text("DESCRIPT").substr(0, 1), "d");
}

// Random appends, key changes, deletions with pack, moves and seeks, checked
// against a model: a std::multimap from key to record number.
TEST(TableModel, RandomChangesKeepTableIndexAndModelInStep) {
  MemoryData d;
  TableLayout l;
  ASSERT_OK(TableLayout::make({{"CODE", 'C', 2, 0}, {"SEQ", 'N', 6, 0}}, &l));
  ASSERT_OK(d.areas.create_table("MODEL", l));
  ASSERT_OK(d.areas.index_on("code", "MODEL"));
  std::mt19937 rng(1234);
  auto rand_code = [&] {
    const char* codes[] = {"A", "B", "AB", "B ", "C", "", "Z9"};
    return std::string(codes[rng() % 7]);
  };
  // model: record number -> (code padded, seq); deleted flag
  std::vector<std::pair<std::string, int>> recs;
  int next_seq = 0;
  auto ordered = [&] {
    std::multimap<std::pair<std::string, uint32_t>, int> m;
    for (uint32_t i = 0; i < recs.size(); ++i) m.emplace(std::make_pair(recs[i].first, i + 1), recs[i].second);
    std::vector<int> out;
    for (auto& [k, v] : m) out.push_back(v);
    return out;
  };
  for (int step = 0; step < 600; ++step) {
    Table* t = d.areas.current();
    int op = static_cast<int>(rng() % 10);
    if (op < 4 || recs.empty()) {
      std::string code = rand_code();
      ASSERT_OK(t->append_blank());
      ASSERT_OK(t->replace("CODE", code));
      ASSERT_OK(t->replace("SEQ", next_seq));
      code.resize(2, ' ');
      recs.emplace_back(code, next_seq++);
      EXPECT_EQ(t->recno(), recs.size());
    } else if (op < 6) {
      uint32_t r = 1 + rng() % static_cast<uint32_t>(recs.size());
      ASSERT_OK(t->go_to(r));
      std::string code = rand_code();
      ASSERT_OK(t->replace("CODE", code));
      code.resize(2, ' ');
      recs[r - 1].first = code;
      EXPECT_EQ(t->recno(), r) << "the pointer stays on the changed record";
    } else if (op == 6) {
      // Delete the records of one code, as a block delete does, and pack.
      std::string code = rand_code();
      code.resize(2, ' ');
      ASSERT_OK(t->for_each([&](Table& tb) { return tb.text("CODE") == code ? tb.delete_record() : Status::Ok(); }));
      ASSERT_OK(t->pack());
      std::vector<std::pair<std::string, int>> kept;
      for (auto& r : recs)
        if (r.first != code) kept.push_back(r);
      recs = kept;
      EXPECT_EQ(t->record_count(), recs.size());
      EXPECT_TRUE(recs.empty() ? t->eof() : t->recno() == t->index()->recno());
    } else if (op == 7) {
      ASSERT_OK(d.areas.close());
      ASSERT_OK(d.areas.use("model", "MODEL"));
    } else {
      // Seek a code and compare with the model's first entry of that prefix.
      std::string code = rand_code();
      bool found = false;
      ASSERT_OK(t->seek(code, &found));
      std::multimap<std::pair<std::string, uint32_t>, int> m;
      for (uint32_t i = 0; i < recs.size(); ++i) m.emplace(std::make_pair(recs[i].first, i + 1), recs[i].second);
      auto it = std::find_if(m.begin(), m.end(), [&](auto& e) { return e.first.first.compare(0, code.size(), code) == 0; });
      EXPECT_EQ(found, it != m.end()) << "'" << code << "'";
      if (found && it != m.end()) {
        EXPECT_EQ(t->recno(), it->first.second);
      }
    }
    Table* now = d.areas.current();
    std::vector<int> seen;
    ASSERT_OK(now->for_each([&](Table& tb) {
      seen.push_back(static_cast<int>(tb.number("SEQ")));
      return Status::Ok();
    }));
    ASSERT_EQ(seen, ordered()) << "step " << step;
    // Backwards too.
    std::vector<int> back;
    ASSERT_OK(now->go_bottom());
    while (!now->eof() && !now->bof()) {
      back.push_back(static_cast<int>(now->number("SEQ")));
      ASSERT_OK(now->skip(-1));
    }
    std::reverse(back.begin(), back.end());
    ASSERT_EQ(back, ordered()) << "step " << step;
  }
  ASSERT_OK(d.areas.current()->index()->check_integrity());
}

TEST(Pack, RemovesDeletedRecordsRebuildsTheIndexAndGoesToTheFirst) {
  MemoryData d;
  open_estimate(d, "P1", {{"3", "", "c"}, {"1", "", "a"}, {"2", "", "b"}, {"1", "0001", "a2"}});
  Table* t = d.areas.current();
  ASSERT_OK(t->seek("2"));
  ASSERT_OK(t->delete_record());
  EXPECT_TRUE(t->deleted());
  ASSERT_OK(t->seek("3"));
  ASSERT_OK(t->delete_record());
  ASSERT_OK(t->pack());
  EXPECT_EQ(t->record_count(), 2u);
  EXPECT_EQ(t->index()->entry_count(), 2u);
  EXPECT_EQ(t->text("DESCRIPT").substr(0, 1), "a");
  EXPECT_EQ(walk(*t), (std::vector<std::string>{"a", "a2"}));
  ASSERT_OK(t->index()->check_integrity());
  // The record numbers are the new ones: 1 and 2.
  ASSERT_OK(t->go_to(1));
  EXPECT_EQ(t->text("DESCRIPT").substr(0, 1), "a");
  ASSERT_OK(d.areas.close());
  ASSERT_OK(d.areas.use("P1", "P1"));
  EXPECT_EQ(walk(*d.areas.current()), (std::vector<std::string>{"a", "a2"}));
  EXPECT_TRUE(testing::scratch_files(d.fs, "run").empty());
}

// A pack of a table many reads long: the records kept are written in runs
// between those dropped, across the reads' bounds, and the index is built
// from the keys taken on the way.
TEST(Pack, ManyReadsLongKeepsEveryOtherRecordInOrderWithItsKey) {
  MemoryData d;
  const TableLayout& layout = estimate_layout();
  const size_t phase_at = static_cast<size_t>(layout.offset(layout.find("PHASE")));
  const size_t code_at = static_cast<size_t>(layout.offset(layout.find("COSTCODE")));
  const size_t desc_at = static_cast<size_t>(layout.offset(layout.find("DESCRIPT")));
  const uint32_t n = 9000;
  std::vector<std::string> records, kept;
  std::mt19937 rng(7);
  for (uint32_t i = 1; i <= n; ++i) {
    std::string r = layout.blank_record();
    const std::string phase = std::to_string(rng() % 3), code = std::to_string(rng() % 50), desc = std::to_string(i);
    std::memcpy(&r[phase_at], phase.data(), phase.size());
    std::memcpy(&r[code_at], code.data(), code.size());
    std::memcpy(&r[desc_at], desc.data(), desc.size());
    // Deleted: the first and the last, both sides of the bounds of a
    // read (4096 records) and runs across them, and a stretch of one in 7;
    // records whose number ends in 5 go by the caller's test.
    const bool deleted = i == 1 || i == n || (i >= 4090 && i <= 4100) || i == 8192 || i == 8193 ||
                         (i > 5000 && i < 6000 && i % 7 == 0);
    if (deleted) r[0] = '*';
    if (!deleted && i % 10 != 5) kept.push_back(r);
    records.push_back(r);
  }
  {
    std::unique_ptr<Table> t;
    ASSERT_OK(Table::create(d.env(), "BIG", layout, records, &t));
    ASSERT_OK(t->build_index(kEstimateKey, "BIG"));
    ASSERT_OK(t->pack([](const Record& r) {
      std::string s = r.text("DESCRIPT");
      s.erase(s.find_last_not_of(' ') + 1);
      return !s.empty() && s.back() == '5';
    }));
    ASSERT_EQ(t->record_count(), kept.size());
    std::string bytes;
    for (uint32_t r = 1; r <= t->record_count(); ++r) {
      ASSERT_OK(t->read_record(r, &bytes));
      ASSERT_EQ(bytes, kept[r - 1]) << "record " << r;
    }
    ASSERT_OK(t->index()->check_integrity());
    ASSERT_OK(t->close());
  }
  // Reopened, the index walks the records in key order, equal keys in
  // record order.
  std::vector<std::pair<std::string, std::string>> want;
  for (const std::string& r : kept) want.emplace_back(r.substr(phase_at, 2) + r.substr(code_at, 4), r.substr(desc_at, 40));
  std::stable_sort(want.begin(), want.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> want_desc;
  for (auto& w : want) {
    w.second.erase(w.second.find_last_not_of(' ') + 1);
    want_desc.push_back(w.second);
  }
  ASSERT_OK(d.areas.use("BIG", "BIG"));
  EXPECT_EQ(walk(*d.areas.current()), want_desc);
  EXPECT_TRUE(testing::scratch_files(d.fs, "run").empty());
}

TEST(Scan, VisitsEveryRecordOnceInStoredOrderPassingOverDeletedOnesWithoutMoving) {
  MemoryData d;
  std::vector<std::string> stored;
  for (int i = 0; i < 1200; ++i) stored.push_back("d" + std::to_string(i));  // more than one read's worth
  std::vector<Line> lines;
  for (size_t i = 0; i < stored.size(); ++i) lines.push_back({i % 2 ? "1" : "2", "", stored[i].c_str()});
  open_estimate(d, "S1", lines);
  Table* t = d.areas.current();
  ASSERT_OK(t->go_to(700));
  ASSERT_OK(t->delete_record());
  ASSERT_OK(t->go_to(5));
  std::vector<std::string> seen;
  ASSERT_OK(t->scan([&](const Record& r) {
    std::string s = r.text("DESCRIPT");
    s.erase(s.find_last_not_of(' ') + 1);
    seen.push_back(s);
    return Status::Ok();
  }));
  std::vector<std::string> expected = stored;
  expected.erase(expected.begin() + 699);
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(t->recno(), 5u);
  // A failing visit stops the pass with its status.
  int visits = 0;
  const Status st = t->scan([&](const Record&) { return ++visits == 3 ? Status::Invalid("stop") : Status::Ok(); });
  EXPECT_EQ(st.message(), "stop");
  EXPECT_EQ(visits, 3);
}

// ---- the tie between a table and its index ----

TEST(IndexTie, IndexOfAnotherTableOrWrongKeyIsCorrupted) {
  MemoryData d;
  open_estimate(d, "T1", {{"1", "", "a"}});
  open_estimate(d, "T2", {{"2", "", "b"}});
  ASSERT_OK(d.areas.close_all());
  const std::string t1_ntx = d.fs.contents("run/T1.ntx");

  struct Case {
    const char* what;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"index of another table", [&] { d.fs.set_contents("run/T2.ntx", t1_ntx); }},
      {"garbage", [&] { d.fs.set_contents("run/T2.ntx", std::string(2048, 'x')); }},
      {"empty", [&] { d.fs.set_contents("run/T2.ntx", ""); }},
      {"key names a field the table lacks",
       [&] {
         // An index built on another table's key, carrying T2's stamp.
         std::unique_ptr<NtxIndex> idx;
         ASSERT_OK(NtxIndex::build(d.fs, "run/T2.ntx", "Est_no", 8, 0, 1, {}, &idx));
       }},
  };
  for (const auto& c : cases) {
    c.arrange();
    Status st = d.areas.use("T2", "T2");
    EXPECT_EQ(st.code(), Status::Code::kCorrupt) << c.what;
    EXPECT_EQ(st.message(), "index file corrupted: T2.ntx") << c.what;
  }
  // A missing index is an open error, not damage.
  ASSERT_OK(d.fs.remove("run/T2.ntx"));
  EXPECT_EQ(d.areas.use("T2", "T2").code(), Status::Code::kNotFound);
}

uint32_t table_stamp(MemoryData& d, const std::string& path) {
  std::string f = d.fs.contents(path);
  return static_cast<unsigned char>(f[16]) | (static_cast<unsigned char>(f[17]) << 8) |
         (static_cast<unsigned char>(f[18]) << 16) | (static_cast<uint32_t>(static_cast<unsigned char>(f[19])) << 24);
}

TEST(IndexTie, KeyLengthThatDoesNotFitTheFieldsIsCorrupted) {
  MemoryData d;
  open_estimate(d, "T3", {{"1", "", "a"}});
  ASSERT_OK(d.areas.close_all());
  const uint32_t stamp = table_stamp(d, "run/T3.dbf");
  ASSERT_NE(stamp, 0u);
  std::unique_ptr<NtxIndex> idx;
  ASSERT_OK(NtxIndex::build(d.fs, "run/T3.ntx", "phase+Costcode", 5, stamp, 1, {{"1    ", 1}}, &idx));
  idx.reset();
  EXPECT_EQ(d.areas.use("T3", "T3").message(), "index file corrupted: T3.ntx");
  // The same with the right length is accepted.
  ASSERT_OK(NtxIndex::build(d.fs, "run/T3.ntx", "phase+Costcode", 6, stamp, 1, {{"1     ", 1}}, &idx));
  idx.reset();
  EXPECT_OK(d.areas.use("T3", "T3"));
}

// An entry for a record past the end of the table is the index's damage,
// reported with its name, and the next open rebuilds it.
TEST(IndexTie, EntryPastTheTableBlamesTheIndex) {
  MemoryData d;
  open_estimate(d, "T4", {{"1", "", "a"}, {"2", "", "b"}});
  ASSERT_OK(d.areas.close_all());
  const uint32_t stamp = table_stamp(d, "run/T4.dbf");
  std::unique_ptr<NtxIndex> idx;
  ASSERT_OK(NtxIndex::build(d.fs, "run/T4.ntx", "phase+Costcode", 6, stamp, 2, {{"1     ", 1}, {"2     ", 7}}, &idx));
  idx.reset();
  ASSERT_OK(d.areas.use("T4", "T4"));
  Table* t = d.areas.current();
  Status st = t->skip(1);
  EXPECT_EQ(st.code(), Status::Code::kCorrupt);
  EXPECT_EQ(st.message(), "index file corrupted: T4.ntx");
  ASSERT_OK(d.areas.close_all());
  ASSERT_OK(d.areas.use("T4", "T4"));
  EXPECT_EQ(walk(*d.areas.current()), (std::vector<std::string>{"a", "b"}));
}

TEST(IndexTie, AnIndexWhoseTreeLeavesRecordsOutHidesNone) {
  // Whole pages, one record without its entry. With the header's entry
  // count matching the tree, the attach sees it short of the table and
  // rebuilds it; with the count matching the table, the walk that reaches
  // the end has visited too few and blames the index, rebuilt at reopen.
  for (const bool header_counts_all : {false, true}) {
    SCOPED_TRACE(header_counts_all ? "header counts every record" : "header counts the tree");
    MemoryData d;
    open_estimate(d, "T5", {{"1", "", "a"}, {"2", "", "b"}, {"3", "", "c"}});
    ASSERT_OK(d.areas.close_all());
    const uint32_t stamp = table_stamp(d, "run/T5.dbf");
    std::unique_ptr<NtxIndex> idx;
    ASSERT_OK(NtxIndex::build(d.fs, "run/T5.ntx", "phase+Costcode", 6, stamp, 3, {{"1     ", 1}, {"3     ", 3}}, &idx));
    idx.reset();
    if (header_counts_all) {
      std::string ntx = d.fs.contents("run/T5.ntx");
      put_le32(ntx.data() + 32, 3);
      testing::seal_ntx_page(ntx, 0);
      d.fs.set_contents("run/T5.ntx", ntx);
    }
    ASSERT_OK(d.areas.use("T5", "T5"));
    if (header_counts_all) {
      const Status st = d.areas.current()->for_each([](Table&) { return Status::Ok(); });
      EXPECT_EQ(st.code(), Status::Code::kCorrupt);
      EXPECT_EQ(st.message(), "index file corrupted: T5.ntx");
      ASSERT_OK(d.areas.close_all());
      ASSERT_OK(d.areas.use("T5", "T5"));
    }
    EXPECT_EQ(walk(*d.areas.current()), (std::vector<std::string>{"a", "b", "c"}));
    ASSERT_OK(d.areas.close_all());
  }
}

TEST(IndexTie, IndexBehindTheTableIsRebuiltNotRefused) {
  MemoryData d;
  open_estimate(d, "R1", {{"2", "", "b"}, {"1", "", "a"}});
  ASSERT_OK(d.areas.close_all());
  const std::string old_ntx = d.fs.contents("run/R1.ntx");
  ASSERT_OK(d.areas.use("R1", "R1"));
  Table* t = d.areas.current();
  ASSERT_OK(t->append_blank());
  ASSERT_OK(t->replace("PHASE", "0"));
  ASSERT_OK(t->replace("DESCRIPT", "z"));
  ASSERT_OK(d.areas.close_all());
  // The index as it was before the append: same stamp, one record short, as
  // if the process had stopped after writing the table.
  d.fs.set_contents("run/R1.ntx", old_ntx);
  ASSERT_OK(d.areas.use("R1", "R1"));
  t = d.areas.current();
  EXPECT_EQ(walk(*t), (std::vector<std::string>{"z", "a", "b"}));
  EXPECT_EQ(t->index()->table_records(), 3u);
  ASSERT_OK(t->index()->check_integrity());
}

TEST(IndexTie, ChangesMadeWithoutTheIndexAreCaughtUpOnAttach) {
  MemoryData d;
  open_estimate(d, "W1", {{"2", "", "b"}, {"1", "", "a"}});
  ASSERT_OK(d.areas.close_all());
  ASSERT_OK(d.areas.use("W1"));  // no index
  Table* t = d.areas.current();
  ASSERT_OK(t->go_to(1));
  ASSERT_OK(t->replace("PHASE", "0"));  // a key change the index does not see
  ASSERT_OK(d.areas.close_all());
  ASSERT_OK(d.areas.use("W1", "W1"));
  EXPECT_EQ(walk(*d.areas.current()), (std::vector<std::string>{"b", "a"}));
  ASSERT_OK(d.areas.current()->index()->check_integrity());
}

// The files as a killed process leaves them: whatever was written, with no
// close. The index engine refuses an index left in the middle of a change;
// the table's stale mark makes the attach rebuild it.
TEST(IndexTie, IndexCutOffInTheMiddleOfAChangeIsRebuilt) {
  for (bool known_key : {true, false}) {
    MemoryData d;
    TableLayout l;
    ASSERT_OK(TableLayout::make({{"PHASE", 'C', 2, 0}, {"COSTCODE", 'C', 4, 0}, {"NOTE", 'C', 5, 0}}, &l));
    if (!known_key) {
      ASSERT_OK(TableLayout::make({{"CODE", 'C', 2, 0}, {"NOTE", 'C', 5, 0}}, &l));
    }
    ASSERT_OK(d.areas.create_table("K1", l));
    ASSERT_OK(d.areas.index_on(known_key ? "phase+costcode" : "code", "K1"));
    Table* t = d.areas.current();
    for (const char* p : {"3", "1", "2"}) {
      ASSERT_OK(t->append_blank());
      ASSERT_OK(t->replace(known_key ? "PHASE" : "CODE", p));
      ASSERT_OK(t->replace("NOTE", p));
    }
    ASSERT_OK(t->commit());
    MemoryData after;
    after.fs.set_contents("run/K1.dbf", d.fs.contents("run/K1.dbf"));
    after.fs.set_contents("run/K1.ntx", d.fs.contents("run/K1.ntx"));
    std::unique_ptr<NtxIndex> probe;
    ASSERT_EQ(NtxIndex::open(after.fs, "run/K1.ntx", &probe).code(), Status::Code::kCorrupt)
        << "the index engine marks an index that is being changed";
    Status st = after.areas.use("K1", "K1");
    if (known_key) {
      ASSERT_OK(st);
      EXPECT_EQ(walk(*after.areas.current(), "NOTE"), (std::vector<std::string>{"1", "2", "3"}));
      ASSERT_OK(after.areas.close_all());
      // Rebuilt and closed cleanly: the index opens on its own again.
      EXPECT_OK(NtxIndex::open(after.fs, "run/K1.ntx", &probe));
    } else {
      // No way to tell the key of an index that cannot be read.
      EXPECT_EQ(st.message(), "index file corrupted: K1.ntx");
    }
  }
}

// The pack after a delete reads the table once: it knows a record is
// marked without looking for one from the top. Recalled before the pack,
// the record leaves nothing to pack and the file as it was.
TEST(Pack, AfterADeleteReadsTheTableOnceAndAfterARecallNotAtAll) {
  MemoryData d;
  const TableLayout& layout = estimate_layout();
  std::vector<std::string> records(6000, layout.blank_record());
  {
    std::unique_ptr<Table> t;
    ASSERT_OK(Table::create(d.env(), "DEL", layout, records, &t));
    ASSERT_OK(t->close());
  }
  std::unique_ptr<Table> t;
  ASSERT_OK(Table::open(d.env(), "DEL", false, &t));
  const uint64_t size = d.fs.contents("run/DEL.dbf").size();
  ASSERT_OK(t->go_to(5990));
  ASSERT_OK(t->delete_record());
  d.fs.reset_read_counts();
  ASSERT_OK(t->pack());
  EXPECT_EQ(t->record_count(), 5999u);
  EXPECT_LT(d.fs.all_bytes_read(), size + 1000);

  ASSERT_OK(t->go_to(10));
  ASSERT_OK(t->delete_record());
  ASSERT_OK(t->recall());
  const std::string before = d.fs.contents("run/DEL.dbf");
  ASSERT_OK(t->pack());
  EXPECT_EQ(t->record_count(), 5999u);
  EXPECT_EQ(d.fs.contents("run/DEL.dbf"), before);
}

TEST(IndexTie, DeleteCutOffBeforeItsPackIsFinishedOnReopen) {
  MemoryData d;
  open_estimate(d, "DP", {{"1", "", "a"}, {"2", "", "b"}, {"3", "", "c"}});
  Table* t = d.areas.current();
  ASSERT_OK(t->seek("2"));
  ASSERT_OK(t->delete_record());
  ASSERT_OK(t->commit());
  // Killed here: the pack that follows every deletion never ran.
  MemoryData after;
  after.fs.set_contents("run/DP.dbf", d.fs.contents("run/DP.dbf"));
  after.fs.set_contents("run/DP.ntx", d.fs.contents("run/DP.ntx"));
  // Opened without its index (a report reading it) the table is left as it is.
  ASSERT_OK(after.areas.use("DP"));
  EXPECT_EQ(after.areas.current()->record_count(), 3u);
  ASSERT_OK(after.areas.use("DP", "DP"));
  t = after.areas.current();
  EXPECT_EQ(t->record_count(), 2u);
  EXPECT_EQ(walk(*t), (std::vector<std::string>{"a", "c"}));
  ASSERT_OK(t->index()->check_integrity());
  // A table merely holding deleted records (another program's) keeps them.
  ASSERT_OK(t->go_top());
  ASSERT_OK(t->delete_record());
  ASSERT_OK(after.areas.close_all());
  ASSERT_OK(after.areas.use("DP", "DP"));
  EXPECT_EQ(after.areas.current()->record_count(), 2u);
  EXPECT_TRUE(after.areas.current()->deleted());
}

TEST(IndexTie, OpeningWithTheIndexReadsOnlyHeadersAndVisitedPages) {
  MemoryData d;
  open_estimate(d, "BIG", {});
  Table* t = d.areas.current();
  for (int i = 0; i < 3000; ++i) {
    char phase[3];
    std::snprintf(phase, sizeof phase, "%02d", i % 100);
    ASSERT_OK(t->append_blank());
    ASSERT_OK(t->replace("PHASE", phase));
    ASSERT_OK(t->replace("COSTCODE", std::to_string(i)));
  }
  ASSERT_OK(d.areas.close_all());
  const uint64_t dbf_size = d.fs.contents("run/BIG.dbf").size();
  const uint64_t ntx_size = d.fs.contents("run/BIG.ntx").size();
  d.fs.reset_read_counts();
  ASSERT_OK(d.areas.use("BIG", "BIG"));
  t = d.areas.current();
  ASSERT_OK(t->seek("42"));
  ASSERT_OK(t->skip(3));
  ASSERT_OK(t->go_bottom());
  const int record_len = t->layout().record_length();
  EXPECT_LT(d.fs.bytes_read("run/BIG.dbf"), 32u + 32u * 14 + 1 + 10u * static_cast<unsigned>(record_len));
  EXPECT_LT(d.fs.bytes_read("run/BIG.ntx"), 8u * 1024);
  EXPECT_GT(dbf_size, 100000u);
  EXPECT_GT(ntx_size, 32u * 1024);
}

}  // namespace
}  // namespace cw::data
