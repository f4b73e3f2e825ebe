#include "data/ntx_index.h"
#include "tests/data/data_test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "base/little_endian.h"
#include "tests/support/ntx_pages.h"
#include "tests/support/status_assertions.h"

namespace cw::data {
namespace {


// Files in memory. A path names an "inode" that open handles share, so a
// file can be copied while a handle still has it open (as a crash would
// leave it), and writes can be made to fail after a budget runs out.
class FaultyMemoryFileSystem final : public FileSystem {
 public:
  using Inode = std::shared_ptr<std::string>;

  int64_t writes_left = -1;  // -1: no limit; 0: every write fails
  bool fail_sync = false;
  bool fail_rename = false;
  uint64_t bytes_read = 0;
  std::map<std::string, Inode> files;

  class MemFile final : public File {
   public:
    MemFile(FaultyMemoryFileSystem* fs, Inode data) : fs_(fs), data_(std::move(data)) {}
    Status read_at(uint64_t offset, size_t n, char* dst, size_t* got) override {
      *got = 0;
      if (offset < data_->size()) *got = std::min<uint64_t>(n, data_->size() - offset);
      std::memcpy(dst, data_->data() + offset, *got);
      fs_->bytes_read += *got;
      return Status::Ok();
    }
    Status write_at(uint64_t offset, const char* src, size_t n) override {
      if (fs_->writes_left == 0) return Status::IoError("write: no space left", ENOSPC);
      if (fs_->writes_left > 0) --fs_->writes_left;
      if (data_->size() < offset + n) data_->resize(offset + n, '\0');
      std::memcpy(data_->data() + offset, src, n);
      return Status::Ok();
    }
    Status size(uint64_t* out) override {
      *out = data_->size();
      return Status::Ok();
    }
    Status truncate(uint64_t size) override {
      data_->resize(size);
      return Status::Ok();
    }
    Status sync() override { return fs_->fail_sync ? Status::IoError("sync failed", EIO) : Status::Ok(); }

   private:
    FaultyMemoryFileSystem* fs_;
    Inode data_;
  };

  Status open(const std::string& path, OpenMode mode, std::unique_ptr<File>* out) override {
    auto it = files.find(path);
    if (mode == OpenMode::kCreateNew) {
      if (it != files.end()) return Status::IoError("open " + path + ": file exists", EEXIST);
      it = files.emplace(path, std::make_shared<std::string>()).first;
    } else if (it == files.end()) {
      return Status::NotFound("open " + path);
    }
    *out = std::make_unique<MemFile>(this, it->second);
    return Status::Ok();
  }
  bool exists(const std::string& path) override { return files.count(path) != 0; }
  bool is_directory(const std::string&) override { return false; }
  Status remove(const std::string& path) override {
    if (files.erase(path) == 0) return Status::NotFound("erase " + path);
    return Status::Ok();
  }
  Status rename(const std::string& from, const std::string& to) override {
    if (fail_rename) return Status::IoError("rename failed", EIO);
    auto it = files.find(from);
    if (it == files.end()) return Status::NotFound("rename " + from);
    files[to] = it->second;
    files.erase(from);
    return Status::Ok();
  }
  Status list(const std::string&, std::vector<std::string>* names) override {
    names->clear();
    for (const auto& [name, data] : files) names->push_back(name);
    return Status::Ok();
  }
  Status sync_dir(const std::string&) override { return Status::Ok(); }

  std::string& bytes(const std::string& path) { return *files.at(path); }
};

using Entry = std::pair<std::string, uint32_t>;

// Reads every entry forward, giving up on a cursor that never reaches the end.
Status scan_forward(NtxIndex& ix, std::vector<Entry>* out) {
  out->clear();
  CW_RETURN_IF_ERROR(ix.first());
  while (!ix.eof()) {
    out->emplace_back(ix.key(), ix.recno());
    if (out->size() > ix.entry_count() + 1) return Status::Corrupt("cursor never ends");
    CW_RETURN_IF_ERROR(ix.next());
  }
  return Status::Ok();
}

Status scan_backward(NtxIndex& ix, std::vector<Entry>* out) {
  out->clear();
  CW_RETURN_IF_ERROR(ix.last());
  while (!ix.bof() && !ix.eof()) {
    out->emplace_back(ix.key(), ix.recno());
    if (out->size() > ix.entry_count() + 1) return Status::Corrupt("cursor never ends");
    CW_RETURN_IF_ERROR(ix.prev());
  }
  std::reverse(out->begin(), out->end());
  return Status::Ok();
}

std::string padded(std::string s, size_t len) {
  s.resize(len, ' ');
  return s;
}

uint32_t le32(const std::string& b, size_t at) { return get_le32(b.data() + at); }
void set_le32(std::string& b, size_t at, uint32_t v) { put_le32(b.data() + at, v); }

// Recomputes the checksum of page `no`.
void reseal_page(std::string& file, uint32_t no) { cw::data::testing::seal_ntx_page(file, no); }

class NtxIndexTest : public ::testing::Test {
 protected:
  FaultyMemoryFileSystem fs;
  const std::string path = "data/ES_COSTX.ntx";

  std::unique_ptr<NtxIndex> build(int key_len, std::vector<IndexEntry> entries, uint32_t stamp = 7) {
    std::unique_ptr<NtxIndex> ix;
    uint32_t records = static_cast<uint32_t>(entries.size());
    Status st = NtxIndex::build(fs, path, "Costcode", key_len, stamp, records, std::move(entries), &ix);
    EXPECT_TRUE(st.ok()) << st.message();
    return ix;
  }

  std::unique_ptr<NtxIndex> reopen(std::unique_ptr<NtxIndex>& ix) {
    ix.reset();
    std::unique_ptr<NtxIndex> again;
    Status st = NtxIndex::open(fs, path, &again);
    EXPECT_TRUE(st.ok()) << st.message();
    return again;
  }

  // Builds an index of `n` entries with keys long enough that a page holds
  // only four, so a few hundred entries make a tree of several levels.
  std::unique_ptr<NtxIndex> build_deep(int n) {
    std::vector<IndexEntry> e;
    for (int i = 1; i <= n; ++i) e.push_back({deep_key(i), static_cast<uint32_t>(i)});
    return build(240, e);
  }
  static std::string deep_key(int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06d", i);
    return buf;
  }
};

TEST_F(NtxIndexTest, OrdersByBlankPaddedKeyThenRecordNumber) {
  // Estimate lines keyed on phase (2) + cost code (4): phase "1 " sorts
  // before "10", a line without cost code first within its phase, equal
  // keys by record number, and bytes compare unsigned.
  std::vector<IndexEntry> in = {
      {"10", 1},      {"1 12", 2}, {"1 ", 3},   {"1 12", 9}, {"1 12", 4},
      {"\xE9", 5},    {"z", 6},    {"1 1234567", 7},  // cut to "1 1234"
  };
  auto ix = build(6, in);
  std::vector<Entry> got;
  ASSERT_OK(scan_forward(*ix, &got));
  std::vector<Entry> want = {{"1     ", 3}, {"1 12  ", 2}, {"1 12  ", 4}, {"1 12  ", 9},
                             {"1 1234", 7}, {"10    ", 1}, {"z     ", 6}, {"\xE9     ", 5}};
  EXPECT_EQ(got, want);
  ASSERT_OK(scan_backward(*ix, &got));
  EXPECT_EQ(got, want);
  ASSERT_OK(ix->check_integrity());
}

TEST_F(NtxIndexTest, HeaderSurvivesReopenAndRecordCountIsWrittenThrough) {
  auto ix = build(4, {{"A", 1}, {"B", 2}}, 0xC0FFEE01u);
  ASSERT_OK(ix->set_table_records(41));
  auto again = reopen(ix);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->key_expr(), "Costcode");
  EXPECT_EQ(again->key_len(), 4);
  EXPECT_EQ(again->stamp(), 0xC0FFEE01u);
  EXPECT_EQ(again->table_records(), 41u);
  EXPECT_EQ(again->entry_count(), 2u);
}

TEST_F(NtxIndexTest, BulkBuildOfEverySizeIsAWellFormedTree) {
  // Sizes around every fill boundary of a four-per-page tree.
  for (int n = 0; n <= 90; ++n) {
    auto ix = build_deep(n);
    ASSERT_TRUE(ix);
    ASSERT_OK(ix->check_integrity()) << " n=" << n;
    std::vector<Entry> got;
    ASSERT_OK(scan_forward(*ix, &got));
    ASSERT_EQ(got.size(), static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) ASSERT_EQ(got[static_cast<size_t>(i)].second, static_cast<uint32_t>(i + 1));
  }
}

// Random inserts and removes against a std::set, for a short key (many equal
// keys), the program's usual width and the longest key (deep trees).
class NtxModelTest : public NtxIndexTest, public ::testing::WithParamInterface<int> {};

TEST_P(NtxModelTest, RandomChangesMatchASortedSet) {
  const int key_len = GetParam();
  std::mt19937 rng(1234u + static_cast<unsigned>(key_len));
  auto random_key = [&] {
    std::string k;
    int len = static_cast<int>(rng() % static_cast<unsigned>(std::min(key_len, 4))) + 1;
    for (int i = 0; i < len; ++i) k.push_back(static_cast<char>("0 1AZ\xE9"[rng() % 6]));
    return k;
  };
  std::set<Entry> model;
  std::vector<IndexEntry> initial;
  for (uint32_t r = 1; r <= 300; ++r) {
    initial.push_back({random_key(), r});
    model.insert({padded(initial.back().key, static_cast<size_t>(key_len)), r});
  }
  auto ix = build(key_len, initial);
  uint32_t next_recno = 301;

  for (int op = 1; op <= 6000; ++op) {
    bool grow = op < 3000 ? rng() % 3 != 0 : rng() % 3 == 0;  // fill up, then drain
    if (grow || model.empty()) {
      std::string k = random_key();
      uint32_t r = next_recno++;
      ASSERT_OK(ix->insert(k, r));
      model.insert({padded(k, static_cast<size_t>(key_len)), r});
    } else {
      auto it = model.begin();
      std::advance(it, static_cast<long>(rng() % model.size()));
      ASSERT_OK(ix->remove(it->first, it->second));
      model.erase(it);
    }
    if (op % 500 == 0) {
      ASSERT_OK(ix->check_integrity()) << "op " << op;
      std::vector<Entry> want(model.begin(), model.end()), got;
      ASSERT_OK(scan_forward(*ix, &got));
      ASSERT_EQ(got, want) << "op " << op;
      ASSERT_OK(scan_backward(*ix, &got));
      ASSERT_EQ(got, want) << "op " << op;
      ASSERT_EQ(ix->entry_count(), model.size());
    }
  }
  // Drain completely: the tree collapses to nothing and works again.
  while (!model.empty()) {
    ASSERT_OK(ix->remove(model.begin()->first, model.begin()->second));
    model.erase(model.begin());
  }
  ASSERT_OK(ix->check_integrity());
  EXPECT_TRUE(ix->eof());
  ASSERT_OK(ix->insert("A", 1));
  auto again = reopen(ix);
  ASSERT_TRUE(again);
  ASSERT_OK(again->check_integrity());
  std::vector<Entry> got;
  ASSERT_OK(scan_forward(*again, &got));
  EXPECT_EQ(got, (std::vector<Entry>{{padded("A", static_cast<size_t>(key_len)), 1}}));
}

INSTANTIATE_TEST_SUITE_P(KeyLengths, NtxModelTest, ::testing::Values(1, 6, 240));

TEST_F(NtxIndexTest, SeekFindsFirstEntryAtOrAfterThePrefix) {
  auto ix = build(4, {{"AB", 5}, {"AB", 2}, {"ABC", 3}, {"ABD", 4}, {"B", 1}, {"BA", 6}});
  struct Case {
    std::string prefix;
    bool found;
    std::string key;  // "" = past the end
    uint32_t recno;
  };
  const Case cases[] = {
      {"", true, "AB  ", 2},       // empty text: the first entry
      {"A", true, "AB  ", 2},      {"AB", true, "AB  ", 2},   {"AB  ", true, "AB  ", 2},
      {"ABC", true, "ABC ", 3},    {"ABCZ", false, "ABD ", 4}, {"AA", false, "AB  ", 2},
      {"B", true, "B   ", 1},      {"C", false, "", 0},
      {"B     ", true, "B   ", 1},  // blanks past the key length do not matter
      {"AB  Z", false, "ABC ", 3},   // longer than any key: after the keys it begins with
      {"BA  X", false, "", 0},
  };
  for (const Case& c : cases) {
    bool found = !c.found;
    ASSERT_OK(ix->seek(c.prefix, &found));
    EXPECT_EQ(found, c.found) << "'" << c.prefix << "'";
    EXPECT_EQ(ix->eof(), c.key.empty()) << "'" << c.prefix << "'";
    EXPECT_EQ(ix->key(), c.key) << "'" << c.prefix << "'";
    EXPECT_EQ(ix->recno(), c.recno) << "'" << c.prefix << "'";
  }
}

TEST_F(NtxIndexTest, SeekMovesOnToTheNextLeaf) {
  // Removing the last two keys of every full leaf leaves a gap between each
  // leaf's last key and the next leaf's separator; a seek into the gap must
  // land on the next leaf's first entry, across branch boundaries too.
  auto ix = build_deep(200);
  auto kept = [](int i) { return i % 4 == 1 || i % 4 == 2; };
  for (int i = 1; i <= 200; ++i) {
    if (!kept(i)) {
      ASSERT_OK(ix->remove(deep_key(i), static_cast<uint32_t>(i)));
    }
  }
  ASSERT_OK(ix->check_integrity());
  for (int i = 1; i <= 201; ++i) {
    int want = i;
    while (want <= 200 && !kept(want)) ++want;
    bool found = !kept(i);
    ASSERT_OK(ix->seek(deep_key(i), &found));
    EXPECT_EQ(found, i <= 200 && kept(i)) << i;
    if (want > 200) {
      EXPECT_TRUE(ix->eof()) << i;
    } else {
      EXPECT_EQ(ix->recno(), static_cast<uint32_t>(want)) << i;
    }
  }
}

TEST_F(NtxIndexTest, CursorEndsAndStepsBackIn) {
  auto ix = build(2, {{"01", 1}, {"02", 2}});
  ASSERT_OK(ix->first());
  ASSERT_OK(ix->prev());
  EXPECT_TRUE(ix->bof());
  EXPECT_FALSE(ix->eof());
  EXPECT_EQ(ix->key(), "");
  ASSERT_OK(ix->prev());  // stays before the first
  EXPECT_TRUE(ix->bof());
  ASSERT_OK(ix->next());  // back in at the first
  EXPECT_EQ(ix->recno(), 1u);

  ASSERT_OK(ix->last());
  ASSERT_OK(ix->next());
  EXPECT_TRUE(ix->eof());
  EXPECT_EQ(ix->recno(), 0u);
  ASSERT_OK(ix->next());  // stays past the end
  EXPECT_TRUE(ix->eof());
  ASSERT_OK(ix->prev());  // one step back from the end is the last entry
  EXPECT_EQ(ix->recno(), 2u);
  EXPECT_FALSE(ix->eof());
}

TEST_F(NtxIndexTest, EmptyIndexIsAtBothEnds) {
  auto ix = build(8, {});
  ASSERT_OK(ix->first());
  EXPECT_TRUE(ix->eof());
  ASSERT_OK(ix->last());
  EXPECT_TRUE(ix->eof());
  ASSERT_OK(ix->prev());
  EXPECT_TRUE(ix->bof());
  EXPECT_TRUE(ix->eof());
  bool found = true;
  ASSERT_OK(ix->seek("", &found));
  EXPECT_FALSE(found);
  EXPECT_TRUE(ix->eof());
  EXPECT_EQ(ix->remove("X", 1).code(), Status::Code::kNotFound);
}

TEST_F(NtxIndexTest, ExactEntriesAmongEqualKeys) {
  auto ix = build(4, {{"12", 3}, {"12", 1}, {"12", 2}, {"13", 4}});
  ASSERT_OK(ix->position("12", 2));  // blank-padded like every key
  EXPECT_EQ(ix->key(), "12  ");
  EXPECT_EQ(ix->recno(), 2u);
  ASSERT_OK(ix->next());
  EXPECT_EQ(ix->recno(), 3u);

  EXPECT_EQ(ix->position("12", 4).code(), Status::Code::kNotFound);
  EXPECT_TRUE(ix->eof());
  EXPECT_EQ(ix->remove("13", 1).code(), Status::Code::kNotFound);
  EXPECT_EQ(ix->insert("12", 1).code(), Status::Code::kInvalid);  // the same record twice
  EXPECT_EQ(ix->insert("14", 0).code(), Status::Code::kInvalid);  // record numbers start at 1
  ASSERT_OK(ix->insert("12345", 5));                                 // cut to the key length
  ASSERT_OK(ix->position("1234", 5));
  ASSERT_OK(ix->remove("12", 2));
  std::vector<Entry> got;
  ASSERT_OK(scan_forward(*ix, &got));
  EXPECT_EQ(got, (std::vector<Entry>{{"12  ", 1}, {"12  ", 3}, {"1234", 5}, {"13  ", 4}}));
  EXPECT_EQ(ix->entry_count(), 4u);
}

TEST_F(NtxIndexTest, BuildRefusesBadRequestsAndLeavesNoFile) {
  struct Case {
    const char* what;
    std::string expr;
    int key_len;
    std::vector<IndexEntry> entries;
    std::string message;  // "" = any
  };
  const Case cases[] = {
      {"zero key length", "Trade", 0, {}, "zero length index key"},
      {"negative key length", "Trade", -3, {}, "zero length index key"},
      {"key too long", "Trade", 241, {}, ""},
      {"no expression", "", 2, {}, ""},
      {"expression too long", std::string(256, 'x'), 2, {}, ""},
      {"record 0", "Trade", 2, {{"01", 0}}, ""},
      {"same record twice", "Trade", 2, {{"01", 4}, {"1", 9}, {"01", 4}}, ""},
  };
  for (const Case& c : cases) {
    std::unique_ptr<NtxIndex> ix;
    Status st = NtxIndex::build(fs, path, c.expr, c.key_len, 1, 0, c.entries, &ix);
    EXPECT_EQ(st.code(), Status::Code::kInvalid) << c.what;
    if (!c.message.empty()) {
      EXPECT_EQ(st.message(), c.message) << c.what;
    }
    EXPECT_FALSE(ix) << c.what;
    EXPECT_TRUE(fs.files.empty()) << c.what;
  }
}

TEST_F(NtxIndexTest, FailedRebuildKeepsTheOldIndex) {
  auto old = build(2, {{"01", 1}, {"02", 2}}, 1);
  old.reset();
  const std::string before = fs.bytes(path);

  std::vector<IndexEntry> many;
  for (uint32_t r = 1; r <= 500; ++r) many.push_back({std::to_string(r % 97), r});
  const std::function<void()> faults[] = {
      [&] { fs.writes_left = 1; },    // disk full half-way
      [&] { fs.fail_sync = true; },   // the new file is not durable
      [&] { fs.fail_rename = true; }, // it cannot be put in place
  };
  for (const auto& fault : faults) {
    fault();
    std::unique_ptr<NtxIndex> ix;
    EXPECT_FALSE(NtxIndex::build(fs, path, "Trade", 2, 2, 500, many, &ix).ok());
    fs.writes_left = -1;
    fs.fail_sync = fs.fail_rename = false;
    EXPECT_FALSE(ix);
    EXPECT_EQ(fs.bytes(path), before);
    EXPECT_TRUE(testing::scratch_files(fs, "").empty());
  }

  auto ix = build(2, many, 2);  // and a rebuild that works replaces it
  ASSERT_TRUE(ix);
  EXPECT_EQ(ix->stamp(), 2u);
  EXPECT_EQ(ix->entry_count(), 500u);
  EXPECT_TRUE(testing::scratch_files(fs, "").empty());
}

TEST_F(NtxIndexTest, FileLeftMidChangeIsReportedCorrupt) {
  auto ix = build(4, {{"A", 1}});
  fs.files["copy.ntx"] = std::make_shared<std::string>(fs.bytes(path));
  ASSERT_OK(ix->first());  // reading marks nothing
  fs.files["read.ntx"] = std::make_shared<std::string>(fs.bytes(path));
  ASSERT_OK(ix->insert("B", 2));
  // What a crash now would leave behind:
  fs.files["crash.ntx"] = std::make_shared<std::string>(fs.bytes(path));

  std::unique_ptr<NtxIndex> other;
  ASSERT_OK(NtxIndex::open(fs, "read.ntx", &other));
  EXPECT_EQ(NtxIndex::open(fs, "crash.ntx", &other).code(), Status::Code::kCorrupt);
  EXPECT_EQ(NtxIndex::open(fs, "crash.ntx", &other).message(), "index file corrupted");

  auto again = reopen(ix);  // closed properly: whole again, with the change
  ASSERT_TRUE(again);
  EXPECT_EQ(again->entry_count(), 2u);
}

TEST_F(NtxIndexTest, FailedWriteInAnyStepOfAChangeIsNeverTakenForAGoodIndex) {
  // Inserts that split pages up to a new root; the n-th write fails. The
  // file must then either open as exactly the inserts that succeeded or be
  // reported corrupt, never open as a damaged tree.
  for (int budget = 0; budget < 80; ++budget) {
    fs.files.clear();
    auto ix = build_deep(16);  // four full leaves under one branch
    fs.writes_left = budget;
    Status st;
    uint64_t done = 16;
    for (int i = 17; i <= 32 && st.ok(); ++i) {
      st = ix->insert(deep_key(i), static_cast<uint32_t>(i));
      if (st.ok()) ++done;
    }
    fs.writes_left = -1;
    if (!st.ok()) {
      EXPECT_EQ(st.code(), Status::Code::kIoError) << budget;
      bool found = false;
      EXPECT_EQ(ix->seek("", &found).code(), Status::Code::kCorrupt) << budget;  // the handle gives up
    }
    ix.reset();
    std::unique_ptr<NtxIndex> again;
    Status reopened = NtxIndex::open(fs, path, &again);
    if (!reopened.ok()) {
      EXPECT_FALSE(st.ok()) << budget;
      EXPECT_EQ(reopened.code(), Status::Code::kCorrupt) << budget;
      continue;
    }
    ASSERT_OK(again->check_integrity()) << budget;
    EXPECT_EQ(again->entry_count(), done) << budget;
    std::vector<Entry> got;
    ASSERT_OK(scan_forward(*again, &got));
    EXPECT_EQ(got.size(), done) << budget;
  }
}

TEST_F(NtxIndexTest, FreedPagesAreUsedAgain) {
  auto ix = build_deep(0);
  for (int i = 1; i <= 1000; ++i) ASSERT_OK(ix->insert(deep_key(i), static_cast<uint32_t>(i)));
  const size_t full = fs.bytes(path).size();
  for (int i = 1; i <= 1000; ++i) ASSERT_OK(ix->remove(deep_key(i), static_cast<uint32_t>(i)));
  ASSERT_OK(ix->check_integrity());  // every page accounted for on the free list
  for (int i = 1; i <= 1000; ++i) ASSERT_OK(ix->insert(deep_key(i), static_cast<uint32_t>(i)));
  EXPECT_EQ(fs.bytes(path).size(), full);
  ASSERT_OK(ix->check_integrity());
}

TEST_F(NtxIndexTest, OpenReadsTheHeaderAndASeekItsPath) {
  std::vector<IndexEntry> e;
  for (uint32_t r = 1; r <= 50000; ++r) e.push_back({std::to_string(r * 7919u % 100000u), r});
  auto ix = build(8, e);  // 596 leaves, 10 branches, a root: three levels
  ix.reset();
  fs.bytes_read = 0;
  std::unique_ptr<NtxIndex> again;
  ASSERT_OK(NtxIndex::open(fs, path, &again));
  EXPECT_EQ(fs.bytes_read, 1024u);
  fs.bytes_read = 0;
  bool found = false;
  ASSERT_OK(again->seek("4711", &found));
  EXPECT_LE(fs.bytes_read, 6u * 1024u);  // the path, and at most the next leaf's path
  fs.bytes_read = 0;
  ASSERT_OK(again->insert("4711", 50001));
  EXPECT_LE(fs.bytes_read, 3u * 1024u);  // splits need no more
}

TEST_F(NtxIndexTest, MissingFileIsNotFound) {
  std::unique_ptr<NtxIndex> ix;
  EXPECT_EQ(NtxIndex::open(fs, "nowhere.ntx", &ix).code(), Status::Code::kNotFound);
}

// Damage of every kind must be reported, never crash, hang or pass as data.
TEST_F(NtxIndexTest, DamagedFilesAreReportedCorrupt) {
  auto ix = build_deep(40);  // height 3: root, branches, leaves
  ix.reset();
  const std::string good = fs.bytes(path);
  const uint32_t root = le32(good, 16);
  const uint32_t pages = le32(good, 24);
  const uint32_t first_leaf = 1;
  ASSERT_GE(root, 2u);

  struct Damage {
    const char* what;
    std::function<void(std::string&)> apply;
  };
  const Damage damages[] = {
      {"empty file", [](std::string& f) { f.clear(); }},
      {"half a header", [](std::string& f) { f.resize(500); }},
      {"wrong magic", [](std::string& f) { f[0] = 'X'; reseal_page(f, 0); }},
      {"newer version", [](std::string& f) { f[4] = 2; reseal_page(f, 0); }},
      {"header bit flip", [](std::string& f) { f[60] ^= 0x10; }},
      {"last page cut", [](std::string& f) { f.resize(f.size() - 100); }},
      {"trailing bytes", [](std::string& f) { f.append(1024, '\0'); }},
      {"zero key length", [](std::string& f) { f[48] = 0; f[49] = 0; reseal_page(f, 0); }},
      {"root beyond the end", [&](std::string& f) { set_le32(f, 16, pages + 3); reseal_page(f, 0); }},
      {"root is the header", [](std::string& f) { set_le32(f, 16, 0); reseal_page(f, 0); }},
      {"height too small", [](std::string& f) { set_le32(f, 20, 2); reseal_page(f, 0); }},
      {"height too large", [](std::string& f) { set_le32(f, 20, 4); reseal_page(f, 0); }},
      {"entry count off", [](std::string& f) { set_le32(f, 32, 41); reseal_page(f, 0); }},
      {"leaf bit flip", [&](std::string& f) { f[first_leaf * 1024 + 20] ^= 1; }},
      {"root bit flip", [&](std::string& f) { f[root * 1024 + 20] ^= 1; }},
      {"branch points at itself",
       [&](std::string& f) { set_le32(f, root * 1024 + 8, root); reseal_page(f, root); }},
      {"branch points at the header",
       [&](std::string& f) { set_le32(f, root * 1024 + 8, 0); reseal_page(f, root); }},
      {"branch points past the end",
       [&](std::string& f) { set_le32(f, root * 1024 + 8, 999999); reseal_page(f, root); }},
      {"leaf count too large",
       [&](std::string& f) { f[first_leaf * 1024 + 2] = 9; reseal_page(f, first_leaf); }},
      {"leaf count zero", [&](std::string& f) { f[first_leaf * 1024 + 2] = 0; reseal_page(f, first_leaf); }},
      {"leaf entries swapped",
       [&](std::string& f) {
         std::swap_ranges(f.begin() + first_leaf * 1024 + 12, f.begin() + first_leaf * 1024 + 12 + 244,
                          f.begin() + first_leaf * 1024 + 12 + 244);
         reseal_page(f, first_leaf);
       }},
      {"leaves swapped",  // each leaf fine on its own, in the wrong place
       [&](std::string& f) {
         std::swap_ranges(f.begin() + 1024, f.begin() + 2048, f.begin() + 2048);
       }},
      {"orphan page",
       [&](std::string& f) {
         f.append(f.substr(first_leaf * 1024, 1024));
         set_le32(f, 24, pages + 1);
         reseal_page(f, 0);
       }},
      {"left open mid-change", [](std::string& f) { f[12] = 1; reseal_page(f, 0); }},
  };

  for (const Damage& d : damages) {
    std::string damaged = good;
    d.apply(damaged);
    fs.bytes(path) = damaged;
    std::unique_ptr<NtxIndex> opened;
    Status st = NtxIndex::open(fs, path, &opened);
    if (st.ok()) {
      st = opened->check_integrity();
      // Ordinary use must not loop or crash on it either.
      std::vector<Entry> scanned;
      (void)scan_forward(*opened, &scanned);
      (void)scan_backward(*opened, &scanned);
      bool found = false;
      (void)opened->seek("000020", &found);
      opened.reset();
    }
    EXPECT_EQ(st.code(), Status::Code::kCorrupt) << d.what;
    EXPECT_EQ(st.message(), "index file corrupted") << d.what;
  }
}

TEST_F(NtxIndexTest, RandomDamageBehindAValidChecksumIsCaughtOrHarmless) {
  // Bytes changed anywhere, with the page checksum made to match again:
  // whatever the integrity walk accepts must read back as a sorted index of
  // the stated size, and nothing may crash or loop.
  auto ix = build_deep(60);
  for (int i = 61; i <= 80; i += 2) ASSERT_OK(ix->remove(deep_key(i - 40), static_cast<uint32_t>(i - 40)));
  ix.reset();
  const std::string good = fs.bytes(path);
  const uint32_t pages = static_cast<uint32_t>(good.size() / 1024);
  std::mt19937 rng(99);
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string f = good;
    uint32_t page = static_cast<uint32_t>(rng() % pages);
    size_t span = page == 0 ? 64 : 1024;  // the header's fields lie in its first bytes
    for (int k = 0, flips = 1 + static_cast<int>(rng() % 3); k < flips; ++k) {
      f[page * 1024 + rng() % span] = static_cast<char>(rng() % 256);
    }
    reseal_page(f, page);
    fs.bytes(path) = f;
    std::unique_ptr<NtxIndex> opened;
    if (!NtxIndex::open(fs, path, &opened).ok()) continue;
    std::vector<Entry> got;
    Status walk = opened->check_integrity();
    Status scan = scan_forward(*opened, &got);
    if (walk.ok()) {
      ++accepted;
      ASSERT_OK(scan) << "round " << round;
      ASSERT_EQ(got.size(), opened->entry_count()) << "round " << round;
      ASSERT_TRUE(std::is_sorted(got.begin(), got.end())) << "round " << round;
    }
    bool found = false;
    (void)opened->seek("000030", &found);
    (void)opened->insert("000031", 999);
    (void)opened->remove("000002", 2);
    (void)scan_backward(*opened, &got);
  }
  EXPECT_GT(accepted, 0);  // harmless changes (key bytes, unused space) pass
}

TEST(NtxIndexOnDisk, BuildReplacesTheFileInItsDirectory) {
  char tmpl[] = "/tmp/cw-ntx-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const std::string path = dir + "/00123.ntx";
  PosixFileSystem fs;
  {
    std::unique_ptr<NtxIndex> ix;
    ASSERT_OK(NtxIndex::build(fs, path, "phase+Costcode", 6, 9, 1, {{"01", 1}}, &ix));
    ASSERT_OK(NtxIndex::build(fs, path, "phase+Costcode", 6, 10, 2, {{"02", 2}, {"01", 1}}, &ix));
    ASSERT_OK(ix->insert("011234", 3));
  }
  std::unique_ptr<NtxIndex> ix;
  ASSERT_OK(NtxIndex::open(fs, path, &ix));
  EXPECT_EQ(ix->stamp(), 10u);
  std::vector<Entry> got;
  ASSERT_OK(scan_forward(*ix, &got));
  EXPECT_EQ(got, (std::vector<Entry>{{"01    ", 1}, {"011234", 3}, {"02    ", 2}}));
  ix.reset();
  std::vector<std::string> names;
  ASSERT_OK(fs.list(dir, &names));
  EXPECT_EQ(names, std::vector<std::string>{"00123.ntx"});
  std::filesystem::remove_all(dir);
}

// ---- the cache of checked pages ----

TEST_F(NtxIndexTest, PagesOnceCheckedAreKeptWithinABound) {
  std::vector<IndexEntry> e;
  for (uint32_t r = 1; r <= 120000; ++r) e.push_back({std::to_string(r * 7919u % 1000000u), r});
  auto built = build(8, e);  // 1429 leaves: more than the cache keeps
  auto ix = reopen(built);
  bool found = false;
  ASSERT_OK(ix->seek("4711", &found));
  fs.bytes_read = 0;
  ASSERT_OK(ix->seek("4711", &found));
  EXPECT_TRUE(found);
  EXPECT_EQ(fs.bytes_read, 0u);  // the same path again: from memory
  std::vector<Entry> got;
  ASSERT_OK(scan_forward(*ix, &got));
  fs.bytes_read = 0;
  ASSERT_OK(scan_forward(*ix, &got));
  EXPECT_EQ(got.size(), 120000u);
  EXPECT_GT(fs.bytes_read, 0u);  // not the whole file: it was read again
}

TEST_F(NtxIndexTest, DamagedPageMetThroughTheCacheIsRefusedEveryTime) {
  auto built = build_deep(40);
  auto ix = reopen(built);
  bool found = false;
  ASSERT_OK(ix->seek(deep_key(1), &found));  // the root and the first path are kept now
  // Damage the last leaf, which no walk has read yet.
  const std::string& f = fs.bytes(path);
  uint32_t last_leaf = 0;
  for (uint32_t p = 1; p < f.size() / 1024; ++p) {
    if (f[p * 1024] == 1 && f[p * 1024 + 1] == 0) last_leaf = p;
  }
  ASSERT_OK(ix->last());
  const std::string last_key = ix->key();
  ix = reopen(ix);
  ASSERT_OK(ix->seek(deep_key(1), &found));
  fs.bytes(path)[last_leaf * 1024 + 20] ^= 1;
  for (int attempt = 0; attempt < 2; ++attempt) {
    Status st = ix->seek(last_key, &found);
    EXPECT_EQ(st.code(), Status::Code::kCorrupt) << "attempt " << attempt;
    EXPECT_EQ(ix->last().code(), Status::Code::kCorrupt) << "attempt " << attempt;
  }
  ASSERT_OK(ix->seek(deep_key(1), &found));  // the sound pages still serve
  EXPECT_TRUE(found);
}

TEST_F(NtxIndexTest, IntegrityWalkChecksTheFileNotTheKeptPages) {
  auto built = build_deep(40);
  auto ix = reopen(built);
  std::vector<Entry> got;
  ASSERT_OK(scan_forward(*ix, &got));  // every page kept
  fs.bytes(path)[1 * 1024 + 20] ^= 1;  // then damaged on disk
  EXPECT_EQ(ix->check_integrity().code(), Status::Code::kCorrupt);
}

TEST_F(NtxIndexTest, KeptPageReachedAtAnotherLevelIsRefused) {
  // The root's first child is made to be a leaf that its second child's
  // branch also holds: reached from the root it stands a level too high.
  auto ix = build_deep(40);
  ix.reset();
  std::string& f = fs.bytes(path);
  const uint32_t root = le32(f, 16);
  ASSERT_EQ(le32(f, 20), 3u);
  const uint32_t second = le32(f, root * 1024 + 12 + 240 + 4);
  const uint32_t leaf = le32(f, second * 1024 + 8);
  set_le32(f, root * 1024 + 8, leaf);
  reseal_page(f, root);
  const std::string leaf_key = f.substr(leaf * 1024 + 12 + 244, 240);  // its second entry
  std::unique_ptr<NtxIndex> opened;
  ASSERT_OK(NtxIndex::open(fs, path, &opened));
  bool found = false;
  ASSERT_OK(opened->seek(leaf_key, &found));  // the leaf, read as a leaf, is kept
  EXPECT_TRUE(found);
  EXPECT_EQ(opened->first().code(), Status::Code::kCorrupt);
}

TEST_F(NtxIndexTest, InsertForAnAppendRecordsTheTableCountInTheSameHeader) {
  for (int n : {0, 3, 400}) {  // into an empty tree, a leaf, a tree that splits
    std::vector<IndexEntry> e;
    for (int i = 1; i <= n; ++i) e.push_back({deep_key(i), static_cast<uint32_t>(i)});
    auto ix = build(240, e);
    ASSERT_OK(ix->insert(deep_key(n + 1), static_cast<uint32_t>(n + 1), static_cast<uint32_t>(n + 1)));
    auto again = reopen(ix);
    EXPECT_EQ(again->table_records(), static_cast<uint32_t>(n + 1)) << n;
    EXPECT_EQ(again->entry_count(), static_cast<uint64_t>(n + 1)) << n;
    ASSERT_OK(again->position(deep_key(n + 1), static_cast<uint32_t>(n + 1))) << n;
    ASSERT_OK(again->check_integrity()) << n;
  }
}

TEST_F(NtxIndexTest, MovesMatchASortedSetAndLeaveAWholeFile) {
  // Entries moved to other keys at random: within a leaf (no header write),
  // across leaves, with splits and merges. The file read back must hold
  // exactly the moved set.
  auto ix = build_deep(60);
  std::map<uint32_t, std::string> model;
  for (int i = 1; i <= 60; ++i) model[static_cast<uint32_t>(i)] = deep_key(i);
  std::mt19937 rng(5);
  for (int round = 0; round < 300; ++round) {
    const uint32_t r = 1 + rng() % 60;
    const std::string to = deep_key(static_cast<int>(rng() % 90));
    ASSERT_OK(ix->move(model[r], to, r)) << round;
    model[r] = to;
  }
  const std::string before = fs.bytes(path);
  EXPECT_EQ(ix->move(deep_key(999), deep_key(1), 1).code(), Status::Code::kNotFound);
  EXPECT_EQ(fs.bytes(path), before);  // an absent entry changes nothing
  auto again = reopen(ix);
  ASSERT_OK(again->check_integrity());
  std::vector<Entry> got, want;
  ASSERT_OK(scan_forward(*again, &got));
  for (const auto& [r, k] : model) want.emplace_back(padded(k, 240), r);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
}

TEST_F(NtxIndexTest, FailedWriteInAMoveIsNeverTakenForAGoodIndex) {
  for (int budget = 0; budget < 40; ++budget) {
    fs.files.clear();
    auto ix = build_deep(16);
    fs.writes_left = budget;
    Status st;
    int moved = 0;
    for (int i = 1; i <= 16 && st.ok(); i += 3) {
      st = ix->move(deep_key(i), deep_key(100 + i), static_cast<uint32_t>(i));  // across the tree
      if (st.ok()) ++moved;
    }
    fs.writes_left = -1;
    ix.reset();
    std::unique_ptr<NtxIndex> again;
    Status reopened = NtxIndex::open(fs, path, &again);
    if (!reopened.ok()) {
      EXPECT_FALSE(st.ok()) << budget;
      EXPECT_EQ(reopened.code(), Status::Code::kCorrupt) << budget;
      continue;
    }
    ASSERT_OK(again->check_integrity()) << budget;
    EXPECT_EQ(again->entry_count(), 16u) << budget;
    bool found = false;
    ASSERT_OK(again->seek(deep_key(100 + 1), &found));
    EXPECT_EQ(found, moved > 0) << budget;
  }
}

}  // namespace
}  // namespace cw::data
