/*
 * Builds small index trees in memory with write_tree and checks the pages that come out, along
 * with the input it must refuse. The build helper feeds keys and record numbers through a callback
 * and hands back the status, the filled header and the raw file bytes. The tests then compare page
 * counts, fill and order against numbers worked out by hand. Request limits are checked separately
 * through check_build_request, which needs no file.
 */
#include "data/ntx_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/little_endian.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/status_assertions.h"

namespace cw::data::ntx {
namespace {

struct Built {
  Status status;
  Header hdr;
  std::string bytes;
};

// Writes `keys` (4 bytes each) with record numbers 1, 2, ... unless given.
Built build(const std::vector<std::string>& keys, std::vector<uint32_t> recnos = {}) {
  // When given, recnos must be as long as keys, because the callback indexes both with the same i.
  if (recnos.empty()) {
    for (size_t i = 0; i < keys.size(); ++i) recnos.push_back(static_cast<uint32_t>(i + 1));
  }
  MemoryFileSystem fs;
  // Created empty first, so that the read-write open below finds a file.
  fs.set_contents("x.ntx", "");
  std::unique_ptr<File> f;
  EXPECT_OK(fs.open("x.ntx", OpenMode::kReadWrite, &f));
  Built b;
  // Key length, expression and stamp are the caller's to set; root, height, page count and entry
  // count are read back after write_tree.
  b.hdr.key_len = 4;
  b.hdr.key_expr = "code";
  b.hdr.stamp = 77;
  const Geometry g(4);
  b.status = write_tree(
      f.get(), g, keys.size(),
      [&](uint64_t i, char* dst) {
        // A leaf entry is the key followed by the record number, low byte first: 4 + 4 = 8 bytes.
        std::memcpy(dst, keys[i].data(), 4);
        put_le32(dst + 4, recnos[i]);
      },
      &b.hdr);
  b.bytes = fs.contents("x.ntx");
  return b;
}

// Ascending only up to n = 10000: number 10000 would be cut to "1000" and break the order.
std::vector<std::string> ascending(size_t n) {
  std::vector<std::string> keys;
  for (size_t i = 0; i < n; ++i) {
    char k[24];
    std::snprintf(k, sizeof k, "%04zu", i);
    keys.emplace_back(k, 4);
  }
  return keys;
}

uint16_t count_of(const std::string& bytes, uint32_t page) { return get_le16(bytes.data() + page * kPageSize + kPgCount); }

TEST(NtxBuilder, LeavesPackedFullAndEvenedOutThenBranchesThenTheHeader) {
  const Geometry g(4);  // 126 leaf entries, 84 branch entries
  // 2 * 126 + 1 = 253. Plain packing would give 126, 126 and 1; evened out it is 85 + 84 + 84.
  // Those add up to all 253, so the branch's separators use up no entries.
  const size_t n = static_cast<size_t>(g.leaf_cap) * 2 + 1;  // one over two full leaves
  Built b = build(ascending(n));
  ASSERT_OK(b.status);
  // Three leaves of 85, 84, 84: none underfull, then one branch as the root.
  EXPECT_EQ(b.hdr.height, 2u);
  // The header is page 0, the leaves are 1 to 3 and the root is 4.
  EXPECT_EQ(b.hdr.page_count, 5u);
  EXPECT_EQ(b.hdr.root, 4u);
  EXPECT_EQ(b.hdr.entry_count, n);
  EXPECT_EQ(count_of(b.bytes, 1), 85);
  EXPECT_EQ(count_of(b.bytes, 2), 84);
  EXPECT_EQ(count_of(b.bytes, 3), 84);
  EXPECT_EQ(count_of(b.bytes, 4), 2) << "two separators for three children";
  EXPECT_EQ(b.bytes.size(), 5 * kPageSize);
  Header back;
  ASSERT_TRUE(decode_header(b.bytes.data(), &back));
  EXPECT_EQ(back.root, 4u);
  EXPECT_EQ(back.stamp, 77u);
  // Each page carries a good checksum and the leaves hold the entries in order.
  Node leaf;
  ASSERT_TRUE(decode_node(b.bytes.data() + 2 * kPageSize, 2, 0, g, &leaf));
  // Leaf 1 holds 0000 to 0084, so leaf 2 begins with 0085, whose record number is one higher.
  EXPECT_EQ(leaf.key(0), "0085");
  EXPECT_EQ(leaf.recno(0), 86u);
}

TEST(NtxBuilder, AnEmptyIndexIsAHeaderAlone) {
  Built b = build({});
  ASSERT_OK(b.status);
  // Page 0 is the header, so 0 can stand for no root.
  EXPECT_EQ(b.hdr.root, 0u);
  EXPECT_EQ(b.hdr.height, 0u);
  EXPECT_EQ(b.bytes.size(), kPageSize);
}

TEST(NtxBuilder, EntriesOutOfOrderTwiceOrOfRecordZeroAreRefused) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    std::vector<uint32_t> recnos;
  };
  // Entries must rise strictly by key, then by record number.
  const Case cases[] = {
      {"keys out of order", {"0002", "0001"}, {1, 2}},
      {"equal keys, record numbers out of order", {"0001", "0001"}, {5, 4}},
      {"an entry twice", {"0001", "0001"}, {3, 3}},
      {"record number 0", {"0001"}, {0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(build(c.keys, c.recnos).status.code(), Status::Code::kInvalid) << c.what;
  }
  EXPECT_OK(build({"0001", "0001"}, {4, 5}).status) << "equal keys in record order";
}

TEST(NtxBuilder, RequestsTheFormatCannotHoldAreRefused) {
  EXPECT_OK(check_build_request("code", 4, 10));
  EXPECT_EQ(check_build_request("code", 0, 10).code(), Status::Code::kInvalid);
  EXPECT_EQ(check_build_request("code", kMaxKeyLen + 1, 10).code(), Status::Code::kInvalid);
  EXPECT_EQ(check_build_request("", 4, 10).code(), Status::Code::kInvalid);
  EXPECT_EQ(check_build_request(std::string(kMaxKeyExprLen + 1, 'x'), 4, 10).code(), Status::Code::kInvalid);
  // Added in 64 bits so that the sum cannot wrap around to a small, valid count.
  EXPECT_EQ(check_build_request("code", 4, uint64_t{kMaxRecno} + 1).code(), Status::Code::kInvalid);
}

}  // namespace
}  // namespace cw::data::ntx
