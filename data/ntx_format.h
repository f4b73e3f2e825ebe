#pragma once
// The page format of a key index file (.ntx): a B+tree of (key, record number) entries in pages of
// 1024 bytes. All entries live in the leaves; a branch holds separators that
// bound its children. Equal keys are allowed and ordered by record number, so
// every (key, recno) pair is distinct and the tree has one total order.
//
// File layout. All integers little-endian. Page n starts at byte n * 1024.
//
// Page 0, the header:
//   offset size  field
//        0    4  magic "CWNX"
//        4    2  format version, 1
//        6    2  page size, 1024
//        8    4  CRC-32 of the whole header page, computed with this field 0
//       12    4  flags; bit 0 = "changing": set (and synced) before the first
//                change after opening, cleared when the handle is closed after
//                all its writes succeeded. A file found with it set was left in
//                the middle of a change and is reported corrupt.
//       16    4  root page (0 when the index is empty)
//       20    4  height: levels from root to leaf (0 when empty, 1 = root is a leaf)
//       24    4  page count, header included; the file is exactly that many pages
//       28    4  first page of the free list (0 = none)
//       32    8  number of entries
//       40    4  stamp chosen when the index was built (the table keeps the same one)
//       44    4  record count of the table the index describes
//       48    2  key length, 1..240
//       50    2  key expression length, 1..255
//       52  255  key expression, then zero bytes to the end of the page
//
// Every other page:
//        0    1  kind: 1 = tree node, 2 = free page
//        1    1  level: 0 = leaf, higher = branch; a child is one level below its parent
//        2    2  entry count n (tree nodes: 1..capacity; free pages: 0)
//        4    4  CRC-32 of the whole page, computed with this field 0
//        8    4  branch: child 0; free page: next free page (0 = end); leaf: 0
//       12       n entries, then zero bytes to the end of the page
//   leaf entry:   key (key length bytes), record number (4)
//   branch entry: separator key (key length bytes), its record number (4), child (4)
//
// A branch with separators s1..sn has children c0..cn; every entry below ci
// is >= si and < s(i+1) (s0 and s(n+1) being the bounds of the branch itself).
// A separator is the smallest entry of its child when it is made; a later
// removal may leave it smaller than every entry left, which keeps it a valid
// bound. Every node but the root holds at least half its capacity.
//
// Changes write through: each insert or remove writes the pages it changed,
// new pages first, then their parents, then the header.
//
// This file holds the format alone: the sizes and offsets, the header and a
// tree page decoded and encoded, the checksum. The pages of an open file
// are read and kept by data/ntx_page_cache.h, the tree is data/ntx_tree.h,
// a whole new file is written by data/ntx_builder.h, and data/ntx_index.h
// is what the rest of the engine uses.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/little_endian.h"
#include "data/status.h"

namespace cw::data::ntx {

inline constexpr size_t kPageSize = 1024;
inline constexpr char kMagic[4] = {'C', 'W', 'N', 'X'};
inline constexpr uint16_t kVersion = 1;
inline constexpr int kMaxKeyLen = 240;  // keeps at least four entries in a branch page
inline constexpr size_t kMaxKeyExprLen = 255;
inline constexpr uint32_t kFlagChanging = 1;
// Far beyond any real tree (a tree of height 32 would hold more than 2^32
// entries); bounds every walk over a damaged file.
inline constexpr uint32_t kMaxHeight = 32;
inline constexpr uint32_t kMaxRecno = 0xFFFFFFFFu;

// Header offsets.
inline constexpr size_t kHdrMagic = 0;
inline constexpr size_t kHdrVersion = 4;
inline constexpr size_t kHdrPageSize = 6;
inline constexpr size_t kHdrCrc = 8;
inline constexpr size_t kHdrFlags = 12;
inline constexpr size_t kHdrRoot = 16;
inline constexpr size_t kHdrHeight = 20;
inline constexpr size_t kHdrPageCount = 24;
inline constexpr size_t kHdrFreeHead = 28;
inline constexpr size_t kHdrEntryCount = 32;
inline constexpr size_t kHdrStamp = 40;
inline constexpr size_t kHdrTableRecords = 44;
inline constexpr size_t kHdrKeyLen = 48;
inline constexpr size_t kHdrExprLen = 50;
inline constexpr size_t kHdrExpr = 52;

// Page offsets.
inline constexpr size_t kPgKind = 0;
inline constexpr size_t kPgLevel = 1;
inline constexpr size_t kPgCount = 2;
inline constexpr size_t kPgCrc = 4;
inline constexpr size_t kPgLink = 8;
inline constexpr size_t kPgEntries = 12;
inline constexpr uint8_t kKindNode = 1;
inline constexpr uint8_t kKindFree = 2;

// "index file corrupted": every fault of the file's contents.
Status corrupt();

// CRC-32 (IEEE 802.3, as in zip and PNG) of a page whose four bytes at
// crc_at count as zero.
uint32_t page_crc(const char* page, size_t crc_at);

// The key cut or blank-padded to key_len bytes.
std::string fit_key(std::string_view key, int key_len);

struct Header {
  uint32_t flags = 0;
  uint32_t root = 0;
  uint32_t height = 0;
  uint32_t page_count = 1;
  uint32_t free_head = 0;
  uint64_t entry_count = 0;
  uint32_t stamp = 0;
  uint32_t table_records = 0;
  int key_len = 0;
  std::string key_expr;
};

// The header page of `h` (kPageSize bytes), its checksum set.
void encode_header(const Header& h, char* page);
// Reads and checks everything the header can tell about itself: magic,
// version, page size, checksum, key and expression lengths, root and free
// list within the file, height and emptiness agreeing. False when any fails.
bool decode_header(const char* page, Header* h);

// Sizes that follow from the key length.
struct Geometry {
  size_t key_len = 0;
  size_t leaf_entry = 0;
  size_t branch_entry = 0;
  int leaf_cap = 0;
  int branch_cap = 0;
  int leaf_min = 0;
  int branch_min = 0;

  explicit Geometry(int kl)
      : key_len(static_cast<size_t>(kl)),
        leaf_entry(key_len + 4),
        branch_entry(key_len + 8),
        leaf_cap(static_cast<int>((kPageSize - kPgEntries) / leaf_entry)),
        branch_cap(static_cast<int>((kPageSize - kPgEntries) / branch_entry)),
        // A split of an overfull node leaves both halves at least this full,
        // and a node one below it merges with a sibling at it within capacity.
        leaf_min(leaf_cap / 2),
        branch_min((branch_cap - 1) / 2) {}

  size_t entry_size(int level) const { return level == 0 ? leaf_entry : branch_entry; }
  int cap(int level) const { return level == 0 ? leaf_cap : branch_cap; }
  int min_fill(int level) const { return level == 0 ? leaf_min : branch_min; }
};

// A (key, recno) pair to search for; key is exactly key_len bytes.
struct Target {
  std::string_view key;
  uint32_t recno;
};

// One page of the tree, decoded. Entries stay in their file form.
struct Node {
  uint32_t page = 0;
  int level = 0;
  uint32_t child0 = 0;
  size_t esize = 0;
  size_t key_len = 0;
  std::string entries;

  int count() const { return static_cast<int>(entries.size() / esize); }
  const char* at(int i) const { return entries.data() + static_cast<size_t>(i) * esize; }
  char* at(int i) { return entries.data() + static_cast<size_t>(i) * esize; }
  std::string_view key(int i) const { return {at(i), key_len}; }
  uint32_t recno(int i) const { return get_le32(at(i) + key_len); }
  uint32_t child(int i) const { return i == 0 ? child0 : get_le32(at(i - 1) + key_len + 4); }

  int compare(int i, const Target& t) const {
    int c = std::memcmp(at(i), t.key.data(), key_len);
    if (c != 0) return c;
    uint32_t r = recno(i);
    return r < t.recno ? -1 : (r > t.recno ? 1 : 0);
  }
  // First entry >= t (or > t when `after`).
  int bound(const Target& t, bool after) const {
    int lo = 0, hi = count();
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      int c = compare(mid, t);
      if (c < 0 || (after && c == 0)) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return lo;
  }
  // The child whose range holds t: the number of separators <= t.
  int child_for(const Target& t) const { return bound(t, true); }

  void insert_entry(int i, std::string_view key, uint32_t rec, uint32_t child) {
    std::string e(esize, '\0');
    std::memcpy(e.data(), key.data(), key_len);
    put_le32(e.data() + key_len, rec);
    if (level > 0) put_le32(e.data() + key_len + 4, child);
    entries.insert(static_cast<size_t>(i) * esize, e);
  }
  void erase_entry(int i) { entries.erase(static_cast<size_t>(i) * esize, esize); }
  void set_separator(int i, std::string_view key, uint32_t rec) {
    std::memcpy(at(i), key.data(), key_len);
    put_le32(at(i) + key_len, rec);
  }
  void set_child_of_entry(int i, uint32_t child) { put_le32(at(i) + key_len + 4, child); }
};

// The page of `n` (kPageSize bytes), its checksum set.
void encode_node(const Node& n, char* page);
// The same for a page whose `count` entries are already in place from
// kPgEntries on, with zeros after them: the page's head and checksum.
void seal_node_page(char* page, int level, int count, uint32_t child0);
// Page `no` read from the file as a tree node at `level`: checksum, kind,
// level and entry count checked. False when any fails.
bool decode_node(const char* page, uint32_t no, int level, const Geometry& geo, Node* out);

}  // namespace cw::data::ntx
