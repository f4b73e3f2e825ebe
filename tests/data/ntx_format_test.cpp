/*
 * Checks how index headers and nodes are turned into pages and back, and how a node is searched.
 * The round trips encode a good value, decode it and compare, then spoil the page and expect
 * decoding to refuse it. Where a field and not the checksum is under test, the checksum is made to
 * match the spoiled content, since otherwise it alone would explain the refusal. The rest pins
 * down page capacities, the order of entries and the fitting of keys.
 */
#include "data/ntx_format.h"

#include <gtest/gtest.h>

#include <string>

#include "base/little_endian.h"

namespace cw::data::ntx {
namespace {

// The fields must agree with each other, because other tests spoil one and expect that alone to
// cause the refusal: root 3 and free page 7 both lie below the page count of 9.
Header sample_header() {
  Header h;
  h.flags = 0;
  h.root = 3;
  h.height = 2;
  h.page_count = 9;
  h.free_head = 7;
  h.entry_count = 400;
  h.stamp = 0xA1B2C3D4u;
  h.table_records = 512;
  h.key_len = 6;
  h.key_expr = "phase+Costcode";
  return h;
}

TEST(NtxFormat, HeaderRoundTripsAndAnyChangedByteIsRefused) {
  char page[kPageSize];
  encode_header(sample_header(), page);
  Header back;
  ASSERT_TRUE(decode_header(page, &back));
  EXPECT_EQ(back.root, 3u);
  EXPECT_EQ(back.height, 2u);
  EXPECT_EQ(back.page_count, 9u);
  EXPECT_EQ(back.free_head, 7u);
  EXPECT_EQ(back.entry_count, 400u);
  EXPECT_EQ(back.stamp, 0xA1B2C3D4u);
  EXPECT_EQ(back.table_records, 512u);
  EXPECT_EQ(back.key_len, 6);
  EXPECT_EQ(back.key_expr, "phase+Costcode");
  // The checksum covers the whole page, the unused tail included.
  for (size_t at : {size_t{0}, kHdrRoot, kHdrEntryCount + 7, kHdrExpr + 3, kPageSize - 1}) {
    std::string bad(page, kPageSize);
    // XOR with a nonzero value is certain to change the byte, whatever it held.
    bad[at] = static_cast<char>(bad[at] ^ 0x10);
    EXPECT_FALSE(decode_header(bad.data(), &back)) << "byte " << at;
  }
}

// Headers whose checksum is right but whose fields do not add up.
TEST(NtxFormat, HeaderWhoseFieldsDisagreeIsRefused) {
  struct Case {
    const char* what;
    void (*spoil)(Header&);
  };
  // With 9 pages the valid numbers are 0 to 8, so page_count itself is the first one past the
  // file. The case of a height without a root also clears the entry count, leaving the height of 2
  // as the only contradiction.
  const Case cases[] = {
      {"root past the file", [](Header& h) { h.root = h.page_count; }},
      {"free list past the file", [](Header& h) { h.free_head = h.page_count; }},
      {"no root but entries", [](Header& h) { h.root = 0; }},
      {"height without a root", [](Header& h) { h.root = 0, h.entry_count = 0; }},
      {"too deep", [](Header& h) { h.height = kMaxHeight + 1; }},
      {"key length 0", [](Header& h) { h.key_len = 0; }},
      {"key too long", [](Header& h) { h.key_len = kMaxKeyLen + 1; }},
      {"no key expression", [](Header& h) { h.key_expr.clear(); }},
  };
  for (const Case& c : cases) {
    Header h = sample_header();
    c.spoil(h);
    char page[kPageSize];
    encode_header(h, page);
    Header back;
    EXPECT_FALSE(decode_header(page, &back)) << c.what;
  }
}

TEST(NtxFormat, GeometryOfTheEstimateKey) {
  // Entries share 1024 - 12 = 1012 bytes. A leaf entry takes 6 + 4 = 10, so 101 fit; a branch
  // entry also has a 4-byte child, so 1012 / 14 gives 72. The widest key, 240 bytes, still leaves
  // room for 4 branch entries of 248.
  const Geometry g(6);
  EXPECT_EQ(g.leaf_cap, 101);
  EXPECT_EQ(g.branch_cap, 72);
  EXPECT_EQ(g.leaf_min, 50);
  EXPECT_EQ(g.branch_min, 35);
  const Geometry widest(kMaxKeyLen);
  EXPECT_GE(widest.branch_cap, 4);
}

Node leaf_of(const Geometry& g, std::initializer_list<std::pair<const char*, uint32_t>> entries) {
  Node n;
  n.page = 5;
  n.level = 0;
  n.esize = g.leaf_entry;
  n.key_len = g.key_len;
  // Each entry is appended as given, so callers must list them in order, with keys of exactly
  // key_len bytes, for bound to work.
  for (const auto& [key, recno] : entries) n.insert_entry(n.count(), key, recno, 0);
  return n;
}

TEST(NtxFormat, NodeRoundTripsAndIsRefusedAtAnotherLevelOrWithABadCount) {
  const Geometry g(3);
  const Node n = leaf_of(g, {{"AAA", 4}, {"AAB", 1}, {"ZZZ", 9}});
  char page[kPageSize];
  encode_node(n, page);
  Node back;
  ASSERT_TRUE(decode_node(page, 5, 0, g, &back));
  EXPECT_EQ(back.entries, n.entries);
  EXPECT_EQ(back.recno(2), 9u);
  EXPECT_FALSE(decode_node(page, 5, 1, g, &back)) << "a leaf where a branch belongs";
  std::string zero_count(page, kPageSize);
  put_le16(zero_count.data() + kPgCount, 0);
  // Sealed again, so that the count of 0 is what gets refused and not a stale checksum.
  put_le32(zero_count.data() + kPgCrc, page_crc(zero_count.data(), kPgCrc));
  EXPECT_FALSE(decode_node(zero_count.data(), 5, 0, g, &back));
  std::string free_page(page, kPageSize);
  free_page[kPgKind] = static_cast<char>(kKindFree);
  put_le32(free_page.data() + kPgCrc, page_crc(free_page.data(), kPgCrc));
  EXPECT_FALSE(decode_node(free_page.data(), 5, 0, g, &back));
}

// Equal keys are ordered by record number; a search lands between them.
TEST(NtxFormat, BoundsOrderEqualKeysByRecordNumber) {
  const Geometry g(3);
  const Node n = leaf_of(g, {{"AAA", 2}, {"BBB", 1}, {"BBB", 5}, {"BBB", 8}, {"CCC", 1}});
  // With false, bound gives the first entry not below the target; with true, the first one above
  // it. Record 0 sorts before every real record, so it finds the first BBB at 1. Record 5 gives 2
  // or 3, record 9 passes all three to 4, and ZZZ gives the count, 5.
  EXPECT_EQ(n.bound(Target{"BBB", 0}, false), 1);
  EXPECT_EQ(n.bound(Target{"BBB", 5}, false), 2);
  EXPECT_EQ(n.bound(Target{"BBB", 5}, true), 3);
  EXPECT_EQ(n.bound(Target{"BBB", 9}, false), 4);
  EXPECT_EQ(n.bound(Target{"ZZZ", 0}, false), 5);
  // Keys compare as unsigned bytes: 0xE9 sorts after 'z'.
  const Node high = leaf_of(g, {{"zzz", 1}, {"\xE9zz", 1}});
  // The length is given because the key contains zero bytes. As signed bytes 0xE9 would be
  // negative and the result would be 0.
  EXPECT_EQ(high.bound(Target{std::string_view("\xE9\0\0", 3), 0}, false), 1);
}

TEST(NtxFormat, FitKeyCutsOrPadsWithBlanks) {
  EXPECT_EQ(fit_key("AB", 4), "AB  ");
  EXPECT_EQ(fit_key("ABCDEF", 4), "ABCD");
  EXPECT_EQ(fit_key("", 2), "  ");
}

}  // namespace
}  // namespace cw::data::ntx
