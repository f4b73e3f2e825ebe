#include "data/table_order.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/support/memory_file_system.h"
#include "tests/support/status_assertions.h"

namespace cw::data {
namespace {

// Every record number `order` gives from one end to the other, ahead or back.
std::vector<uint32_t> walk(TableOrder& order, bool ahead) {
  std::vector<uint32_t> seen;
  uint32_t at = 0;
  EXPECT_OK(order.edge(ahead, &at));
  while (at != 0 && seen.size() < 100) {
    seen.push_back(at);
    EXPECT_OK(order.step(ahead, at, &at));
  }
  return seen;
}

TEST(TableOrder, RecordOrderRunsFromOneToTheCountAndBack) {
  RecordOrder three(3);
  EXPECT_EQ(walk(three, true), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(walk(three, false), (std::vector<uint32_t>{3, 2, 1}));
  RecordOrder none(0);
  EXPECT_TRUE(walk(none, true).empty());
  EXPECT_TRUE(walk(none, false).empty());
}

TEST(TableOrder, IndexOrderRunsInKeyOrderEqualKeysByRecordNumber) {
  MemoryFileSystem fs;
  std::unique_ptr<NtxIndex> ix;
  // Records 1..5 with keys C, A, B, A, C.
  ASSERT_OK(NtxIndex::build(fs, "t.ntx", "code", 1, 9, 5, {{"C", 1}, {"A", 2}, {"B", 3}, {"A", 4}, {"C", 5}}, &ix));
  IndexOrder keys(*ix);
  EXPECT_EQ(walk(keys, true), (std::vector<uint32_t>{2, 4, 3, 1, 5}));
  EXPECT_EQ(walk(keys, false), (std::vector<uint32_t>{5, 1, 3, 4, 2}));
  // A step starts from the entry the cursor stands on, whatever it is told.
  uint32_t at = 0;
  ASSERT_OK(keys.edge(true, &at));
  ASSERT_OK(keys.step(true, 99, &at));
  EXPECT_EQ(at, 4u);
  std::unique_ptr<NtxIndex> empty;
  ASSERT_OK(NtxIndex::build(fs, "e.ntx", "code", 1, 9, 0, {}, &empty));
  IndexOrder no_keys(*empty);
  EXPECT_TRUE(walk(no_keys, true).empty());
  EXPECT_TRUE(walk(no_keys, false).empty());
}

}  // namespace
}  // namespace cw::data
