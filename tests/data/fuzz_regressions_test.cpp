// Files that once made a reader misbehave, each found by the fuzz targets
// in fuzz/ (their inputs are kept in fuzz/corpus) and kept here as a test of
// the reader's answer: a clear error, never a crash, a hang or a wrong read.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/memory_file_system.h"
#include "data/ntx_index.h"
#include "data/table.h"
#include "data_test_support.h"
#include "tests/support/ntx_pages.h"

namespace cw::data {
namespace {

using testing::MemoryData;

constexpr size_t kPage = 1024;

void put32(std::string& s, size_t at, uint32_t v) { put_le32(s.data() + at, v); }
uint32_t get32(const std::string& s, size_t at) { return get_le32(s.data() + at); }
unsigned get16(const std::string& s, size_t at) { return get_le16(s.data() + at); }

// Gives page `no` of an index file the checksum it should have, so that a
// forged page gets past the checksum to the tree checks behind it.
void seal_page(std::string& file, uint32_t no) { cw::data::testing::seal_ntx_page(file, no); }

// An index of key length 1 whose tree is a chain: one leaf of 202 entries
// and, above it, `height - 1` branches of 112 separators whose 113 children
// are all the page below. Every page is well formed on its own; the tree
// reaches the leaf 113^(height-1) times.
std::string forged_chain(uint32_t height) {
  const uint32_t pages = height + 1;
  std::string f(pages * kPage, '\0');
  std::string leaf(kPage, '\0');
  leaf[0] = 1;  // tree node, level 0
  leaf[2] = static_cast<char>(202);
  for (uint32_t i = 0; i < 202; ++i) {
    leaf[12 + 5 * i] = 'A';
    put32(leaf, 12 + 5 * i + 1, i + 1);
  }
  f.replace(kPage, kPage, leaf);
  seal_page(f, 1);
  for (uint32_t level = 1; level < height; ++level) {
    const uint32_t page = level + 1;
    std::string br(kPage, '\0');
    br[0] = 1;
    br[1] = static_cast<char>(level);
    br[2] = 112;
    put32(br, 8, page - 1);  // child 0
    for (uint32_t i = 0; i < 112; ++i) {
      br[12 + 9 * i] = 'A';
      put32(br, 12 + 9 * i + 1, i + 1);
      put32(br, 12 + 9 * i + 5, page - 1);
    }
    f.replace(static_cast<size_t>(page) * kPage, kPage, br);
    seal_page(f, page);
  }
  std::memcpy(f.data(), "CWNX", 4);
  f[4] = 1;                            // version
  f[7] = 4;                            // page size 1024
  put32(f, 16, height);                // root: the top branch (the leaf when height is 1)
  put32(f, 20, height);                // height
  put32(f, 24, pages);                 // page count
  f[32] = static_cast<char>(202);      // entries
  f[48] = 1;                           // key length
  f[50] = 1;                           // expression length
  f[52] = 'K';
  seal_page(f, 0);
  return f;
}

// Walks the whole index one way; the entries seen, and the Status that
// ended the walk. Stops after `limit` entries so that a failing test ends.
std::pair<std::vector<std::pair<std::string, uint32_t>>, Status> walk(NtxIndex& idx, bool ahead, size_t limit) {
  std::vector<std::pair<std::string, uint32_t>> seen;
  Status st = ahead ? idx.first() : idx.last();
  while (st.ok() && !idx.eof() && !idx.bof() && seen.size() < limit) {
    seen.emplace_back(idx.key(), idx.recno());
    st = ahead ? idx.next() : idx.prev();
  }
  return {seen, st};
}

bool all_distinct(const std::vector<std::pair<std::string, uint32_t>>& seen) {
  return std::set<std::pair<std::string, uint32_t>>(seen.begin(), seen.end()).size() == seen.size();
}

// Branches that lead to one page more than once made every walk step over
// the same entries again: a table read through such an index showed its
// records many times over, and with 31 such branches (a 33 KB file) the walk
// did not end. The walk is refused as soon as it comes back to an entry.
TEST(FuzzRegressions, WalkOverBranchesThatShareAChildIsRefused) {
  for (uint32_t height : {2u, 32u}) {
    SCOPED_TRACE("height " + std::to_string(height));
    MemoryFileSystem fs;
    fs.set_contents("I.ntx", forged_chain(height));
    std::unique_ptr<NtxIndex> idx;
    ASSERT_TRUE(NtxIndex::open(fs, "I.ntx", &idx).ok());
    const auto start = std::chrono::steady_clock::now();
    for (bool ahead : {true, false}) {
      auto [seen, st] = walk(*idx, ahead, 100000);
      EXPECT_EQ(st.code(), Status::Code::kCorrupt) << (ahead ? "forward" : "backward");
      EXPECT_EQ(st.message(), kIndexCorrupted);
      EXPECT_EQ(seen.size(), 202u) << "the leaf once, then the refusal";
      EXPECT_TRUE(all_distinct(seen));
    }
    // From a seek too.
    bool found = false;
    ASSERT_TRUE(idx->seek("A", &found).ok());
    EXPECT_TRUE(found);
    Status st;
    size_t steps = 0;
    while (st.ok() && !idx->eof() && steps < 100000) {
      st = idx->next();
      ++steps;
    }
    EXPECT_EQ(st.code(), Status::Code::kCorrupt);
    EXPECT_EQ(steps, 202u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(idx->check_integrity().ok());
  }
}

// The same damage in the index of a real table: each child of the root
// pointed back at the first leaf. The record loop read the first leaf's
// records again and again; now it stops with "index file corrupted: T.ntx".
TEST(FuzzRegressions, RecordLoopOverIndexWithSharedChildStops) {
  MemoryData d;
  TableLayout layout;
  ASSERT_TRUE(TableLayout::make({FieldDef{"CODE", kCharField, 6, 0}}, &layout).ok());
  {
    std::unique_ptr<Table> t;
    ASSERT_TRUE(Table::create(d.env(), "T", layout, &t).ok());
    for (int i = 0; i < 320; ++i) {
      ASSERT_TRUE(t->append_blank().ok());
      ASSERT_TRUE(t->replace("CODE", std::to_string(100000 + i)).ok());
    }
    ASSERT_TRUE(t->build_index("code", "T").ok());
    ASSERT_TRUE(t->close().ok());
  }
  // Point every separator of the root at the root's first child.
  std::string ntx = d.fs.contents("run/T.ntx");
  const uint32_t root = get32(ntx, 16);
  ASSERT_EQ(get32(ntx, 20), 2u) << "a root branch over leaves";
  const size_t base = static_cast<size_t>(root) * kPage;
  const unsigned separators = get16(ntx, base + 2);
  ASSERT_GE(separators, 1u);
  const uint32_t first_child = get32(ntx, base + 8);
  for (unsigned i = 0; i < separators; ++i) put32(ntx, base + 12 + 14 * i + 10, first_child);
  seal_page(ntx, root);
  d.fs.set_contents("run/T.ntx", ntx);

  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::open(d.env(), "T", true, &t).ok());
  ASSERT_TRUE(t->attach_index("T").ok());
  std::vector<uint32_t> visited;
  Status st = t->for_each([&](Table& table) {
    visited.push_back(table.recno());
    return visited.size() > 1000 ? Status::Invalid("loop did not end") : Status::Ok();
  });
  EXPECT_EQ(st.code(), Status::Code::kCorrupt) << st.message();
  EXPECT_EQ(st.message(), std::string(kIndexCorrupted) + ": T.ntx");
  EXPECT_LT(visited.size(), 320u);
  EXPECT_EQ(std::set<uint32_t>(visited.begin(), visited.end()).size(), visited.size()) << "a record read twice";
}

}  // namespace
}  // namespace cw::data
