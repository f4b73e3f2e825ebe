// Key index file (.ntx): a B+tree of (key, record number) entries in pages of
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
#include "data/ntx_index.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include <zlib.h>

#include "base/little_endian.h"
#include "data/atomic_file.h"
#include "data/bounded_cache.h"

namespace cw::data {

namespace {

constexpr size_t kPageSize = 1024;
constexpr char kMagic[4] = {'C', 'W', 'N', 'X'};
constexpr uint16_t kVersion = 1;
constexpr int kMaxKeyLen = 240;  // keeps at least four entries in a branch page
constexpr size_t kMaxKeyExprLen = 255;
constexpr uint32_t kFlagChanging = 1;
// Far beyond any real tree (a tree of height 32 would hold more than 2^32
// entries); bounds every walk over a damaged file.
constexpr uint32_t kMaxHeight = 32;
constexpr uint32_t kMaxRecno = 0xFFFFFFFFu;
// Checked tree pages kept in memory per open index: every branch of a
// million-entry index (some 140 pages) and the leaves in use, in some
// 1.2 MiB.
constexpr size_t kCachedPages = 1024;

// Header offsets.
constexpr size_t kHdrMagic = 0;
constexpr size_t kHdrVersion = 4;
constexpr size_t kHdrPageSize = 6;
constexpr size_t kHdrCrc = 8;
constexpr size_t kHdrFlags = 12;
constexpr size_t kHdrRoot = 16;
constexpr size_t kHdrHeight = 20;
constexpr size_t kHdrPageCount = 24;
constexpr size_t kHdrFreeHead = 28;
constexpr size_t kHdrEntryCount = 32;
constexpr size_t kHdrStamp = 40;
constexpr size_t kHdrTableRecords = 44;
constexpr size_t kHdrKeyLen = 48;
constexpr size_t kHdrExprLen = 50;
constexpr size_t kHdrExpr = 52;

// Page offsets.
constexpr size_t kPgKind = 0;
constexpr size_t kPgLevel = 1;
constexpr size_t kPgCount = 2;
constexpr size_t kPgCrc = 4;
constexpr size_t kPgLink = 8;
constexpr size_t kPgEntries = 12;
constexpr uint8_t kKindNode = 1;
constexpr uint8_t kKindFree = 2;

Status corrupt() { return Status::Corrupt("index file corrupted"); }

// CRC-32 (IEEE 802.3, as in zip and PNG).
uint32_t crc_update(uint32_t crc, const char* p, size_t n) {
  return static_cast<uint32_t>(::crc32(crc, reinterpret_cast<const Bytef*>(p), static_cast<uInt>(n)));
}

// CRC of a page whose four bytes at crc_at count as zero.
uint32_t page_crc(const char* page, size_t crc_at) {
  static constexpr char kZero[4] = {0, 0, 0, 0};
  uint32_t c = crc_update(0, page, crc_at);
  c = crc_update(c, kZero, 4);
  return crc_update(c, page + crc_at + 4, kPageSize - crc_at - 4);
}

std::string fit_key(std::string_view key, int key_len) {
  std::string k(key.substr(0, static_cast<size_t>(key_len)));
  k.resize(static_cast<size_t>(key_len), ' ');
  return k;
}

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

void encode_header(const Header& h, char* page) {
  std::memset(page, 0, kPageSize);
  std::memcpy(page + kHdrMagic, kMagic, 4);
  put_le16(page + kHdrVersion, kVersion);
  put_le16(page + kHdrPageSize, static_cast<uint16_t>(kPageSize));
  put_le32(page + kHdrFlags, h.flags);
  put_le32(page + kHdrRoot, h.root);
  put_le32(page + kHdrHeight, h.height);
  put_le32(page + kHdrPageCount, h.page_count);
  put_le32(page + kHdrFreeHead, h.free_head);
  put_le64(page + kHdrEntryCount, h.entry_count);
  put_le32(page + kHdrStamp, h.stamp);
  put_le32(page + kHdrTableRecords, h.table_records);
  put_le16(page + kHdrKeyLen, static_cast<uint16_t>(h.key_len));
  put_le16(page + kHdrExprLen, static_cast<uint16_t>(h.key_expr.size()));
  std::memcpy(page + kHdrExpr, h.key_expr.data(), h.key_expr.size());
  put_le32(page + kHdrCrc, page_crc(page, kHdrCrc));
}

// Reads and checks everything the header can tell about itself.
bool decode_header(const char* page, Header* h) {
  if (std::memcmp(page + kHdrMagic, kMagic, 4) != 0) return false;
  if (get_le16(page + kHdrVersion) != kVersion || get_le16(page + kHdrPageSize) != kPageSize) return false;
  if (get_le32(page + kHdrCrc) != page_crc(page, kHdrCrc)) return false;
  h->flags = get_le32(page + kHdrFlags);
  h->root = get_le32(page + kHdrRoot);
  h->height = get_le32(page + kHdrHeight);
  h->page_count = get_le32(page + kHdrPageCount);
  h->free_head = get_le32(page + kHdrFreeHead);
  h->entry_count = get_le64(page + kHdrEntryCount);
  h->stamp = get_le32(page + kHdrStamp);
  h->table_records = get_le32(page + kHdrTableRecords);
  h->key_len = get_le16(page + kHdrKeyLen);
  size_t expr_len = get_le16(page + kHdrExprLen);
  if (h->key_len < 1 || h->key_len > kMaxKeyLen) return false;
  if (expr_len < 1 || expr_len > kMaxKeyExprLen) return false;
  h->key_expr.assign(page + kHdrExpr, expr_len);
  if (h->page_count < 1 || h->root >= h->page_count || h->free_head >= h->page_count) return false;
  if (h->height > kMaxHeight) return false;
  bool empty = h->root == 0;
  if (empty != (h->height == 0) || empty != (h->entry_count == 0)) return false;
  return true;
}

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

void encode_node(const Node& n, char* page) {
  std::memset(page, 0, kPageSize);
  page[kPgKind] = static_cast<char>(kKindNode);
  page[kPgLevel] = static_cast<char>(n.level);
  put_le16(page + kPgCount, static_cast<uint16_t>(n.count()));
  put_le32(page + kPgLink, n.level > 0 ? n.child0 : 0);
  std::memcpy(page + kPgEntries, n.entries.data(), n.entries.size());
  put_le32(page + kPgCrc, page_crc(page, kPgCrc));
}

}  // namespace

struct NtxIndex::Impl {
  enum class Where { kEntry, kEof, kBof };
  using NodeRef = std::shared_ptr<const Node>;
  struct Step {
    NodeRef node;
    int index;  // branch: child index 0..count; leaf: entry index
  };

  FileSystem* fs = nullptr;
  std::string path;
  std::unique_ptr<File> file;
  Header hdr;
  Geometry geo{1};
  bool marked_changing = false;  // this handle set the "changing" flag
  bool broken = false;           // a change failed half-way; the file can no longer be trusted
  bool closed = false;
  // Tree pages as read and checked from the file, or as this handle last
  // wrote them; a page is dropped when it is freed or its write fails.
  BoundedCache<NodeRef> pages{kCachedPages};

  Where where = Where::kEof;
  std::vector<Step> cursor;  // root to leaf, valid when where == kEntry
  std::string cur_key;
  uint32_t cur_recno = 0;

  Impl(FileSystem& f, std::string p, std::unique_ptr<File> fl, Header h)
      : fs(&f), path(std::move(p)), file(std::move(fl)), hdr(std::move(h)), geo(hdr.key_len) {}

  ~Impl() { (void)close(); }

  // Data pages durable first, then the flag that says they are whole. A
  // handle whose change failed half-way keeps the flag (that failure was
  // reported when it happened): the file is not whole and must be rebuilt.
  Status close() {
    if (closed) return Status::Ok();
    closed = true;
    if (broken) return Status::Ok();
    if (!marked_changing) return Status::Ok();
    CW_RETURN_IF_ERROR(file->sync());
    hdr.flags &= ~kFlagChanging;
    CW_RETURN_IF_ERROR(write_header());
    return file->sync();
  }

  // ---- pages ----

  Status read_page(uint32_t no, char* buf) {
    if (no == 0 || no >= hdr.page_count) return corrupt();
    size_t got = 0;
    CW_RETURN_IF_ERROR(file->read_at(static_cast<uint64_t>(no) * kPageSize, kPageSize, buf, &got));
    if (got != kPageSize) return corrupt();
    return Status::Ok();
  }

  // A tree page at the level its parent puts it: checksum, kind, level and
  // entry count checked when it is read from the file. A page kept in the
  // cache passed those checks; it is still refused at any other level.
  Status read_shared(uint32_t no, int level, NodeRef* out) {
    if (const NodeRef* kept = pages.find(no)) {
      if ((*kept)->level != level) return corrupt();
      *out = *kept;
      return Status::Ok();
    }
    char buf[kPageSize];
    CW_RETURN_IF_ERROR(read_page(no, buf));
    if (get_le32(buf + kPgCrc) != page_crc(buf, kPgCrc)) return corrupt();
    if (static_cast<uint8_t>(buf[kPgKind]) != kKindNode || static_cast<uint8_t>(buf[kPgLevel]) != level) {
      return corrupt();
    }
    int n = get_le16(buf + kPgCount);
    if (n < 1 || n > geo.cap(level)) return corrupt();
    auto node = std::make_shared<Node>();
    node->page = no;
    node->level = level;
    node->esize = geo.entry_size(level);
    node->key_len = geo.key_len;
    node->child0 = level > 0 ? get_le32(buf + kPgLink) : 0;
    node->entries.assign(buf + kPgEntries, static_cast<size_t>(n) * node->esize);
    pages.put(no, node);
    *out = std::move(node);
    return Status::Ok();
  }

  // The same, as a copy to change.
  Status read_node(uint32_t no, int level, Node* out) {
    NodeRef n;
    CW_RETURN_IF_ERROR(read_shared(no, level, &n));
    *out = *n;
    return Status::Ok();
  }

  Node new_node(int level) const {
    Node n;
    n.level = level;
    n.esize = geo.entry_size(level);
    n.key_len = geo.key_len;
    return n;
  }

  Status write_node(const Node& n) {
    char buf[kPageSize];
    encode_node(n, buf);
    pages.drop(n.page);
    CW_RETURN_IF_ERROR(file->write_at(static_cast<uint64_t>(n.page) * kPageSize, buf, kPageSize));
    pages.put(n.page, std::make_shared<const Node>(n));
    return Status::Ok();
  }

  Status write_header() {
    char buf[kPageSize];
    encode_header(hdr, buf);
    return file->write_at(0, buf, kPageSize);
  }

  // The header write that ends an insert or a remove; within a move the
  // one write comes at the end of both.
  bool in_move = false;
  Status header_after_change() { return in_move ? Status::Ok() : write_header(); }

  // Moves the entry (old_key, recno) to new_key: the remove and the insert
  // write their pages as they go, and the header once at the end, only when
  // it changed (a move within a leaf leaves it as it was).
  Status move(const std::string& old_key, const std::string& new_key, uint32_t recno) {
    const Header before = hdr;
    in_move = true;
    Status st = remove(old_key, recno);
    if (st.ok()) st = insert(new_key, recno);
    in_move = false;
    if (!st.ok()) {
      // A remove that went through left the file's header behind.
      if (hdr.entry_count != before.entry_count) broken = true;
      return st;
    }
    const bool same = hdr.root == before.root && hdr.height == before.height &&
                      hdr.page_count == before.page_count && hdr.free_head == before.free_head &&
                      hdr.entry_count == before.entry_count;
    return same ? Status::Ok() : finish_change(write_header());
  }

  // Takes a page from the free list, or a new one at the end of the file.
  Status alloc_page(uint32_t* no) {
    if (hdr.free_head != 0) {
      char buf[kPageSize];
      CW_RETURN_IF_ERROR(read_page(hdr.free_head, buf));
      if (get_le32(buf + kPgCrc) != page_crc(buf, kPgCrc) || static_cast<uint8_t>(buf[kPgKind]) != kKindFree) {
        return corrupt();
      }
      uint32_t next = get_le32(buf + kPgLink);
      if (next >= hdr.page_count) return corrupt();
      *no = hdr.free_head;
      hdr.free_head = next;
      return Status::Ok();
    }
    if (hdr.page_count == 0xFFFFFFFFu) return Status::Overflow("index file full");
    *no = hdr.page_count++;
    return Status::Ok();
  }

  Status free_page(uint32_t no) {
    char buf[kPageSize];
    std::memset(buf, 0, kPageSize);
    buf[kPgKind] = static_cast<char>(kKindFree);
    put_le32(buf + kPgLink, hdr.free_head);
    put_le32(buf + kPgCrc, page_crc(buf, kPgCrc));
    pages.drop(no);
    CW_RETURN_IF_ERROR(file->write_at(static_cast<uint64_t>(no) * kPageSize, buf, kPageSize));
    hdr.free_head = no;
    return Status::Ok();
  }

  // ---- changes ----

  // Before the first write of a change: forget the cursor and, once per
  // handle, mark the file as being changed (durably, so that a crash at any
  // later point is noticed when the file is next opened).
  Status begin_change() {
    forget_cursor();
    if (marked_changing) return Status::Ok();
    hdr.flags |= kFlagChanging;
    Status st = write_header();
    if (st.ok()) st = file->sync();
    if (!st.ok()) {
      broken = true;
      return st;
    }
    marked_changing = true;
    return Status::Ok();
  }

  // Marks the handle unusable when a change failed after it began writing.
  Status finish_change(Status st) {
    if (!st.ok()) broken = true;
    return st;
  }

  // Reads the path from the root to the leaf that holds (or would hold) t.
  Status descend(const Target& t, std::vector<Node>* branches, std::vector<int>* child_idx, Node* leaf) {
    uint32_t page = hdr.root;
    for (int level = static_cast<int>(hdr.height) - 1; level > 0; --level) {
      Node n;
      CW_RETURN_IF_ERROR(read_node(page, level, &n));
      int i = n.child_for(t);
      page = n.child(i);
      branches->push_back(std::move(n));
      child_idx->push_back(i);
    }
    return read_node(page, 0, leaf);
  }

  // With `table_records`, the header written at the end of the insert
  // carries the table's new record count as well.
  Status insert(const std::string& key, uint32_t recno, std::optional<uint32_t> table_records = std::nullopt) {
    Target t{key, recno};
    if (hdr.root == 0) {
      CW_RETURN_IF_ERROR(begin_change());
      if (table_records) hdr.table_records = *table_records;
      return finish_change(insert_into_empty(t));
    }
    std::vector<Node> branches;
    std::vector<int> child_idx;
    Node leaf;
    CW_RETURN_IF_ERROR(descend(t, &branches, &child_idx, &leaf));
    int pos = leaf.bound(t, false);
    if (pos < leaf.count() && leaf.compare(pos, t) == 0) return Status::Invalid("entry already in index");
    CW_RETURN_IF_ERROR(begin_change());
    if (table_records) hdr.table_records = *table_records;
    leaf.insert_entry(pos, t.key, t.recno, 0);
    return finish_change(store_after_insert(std::move(leaf), branches, child_idx));
  }

  Status insert_into_empty(const Target& t) {
    Node leaf = new_node(0);
    CW_RETURN_IF_ERROR(alloc_page(&leaf.page));
    leaf.insert_entry(0, t.key, t.recno, 0);
    CW_RETURN_IF_ERROR(write_node(leaf));
    hdr.root = leaf.page;
    hdr.height = 1;
    hdr.entry_count = 1;
    return header_after_change();
  }

  // Writes `cur` (one entry longer than before), splitting it and its
  // ancestors as far as they overflow.
  Status store_after_insert(Node cur, std::vector<Node>& branches, const std::vector<int>& child_idx) {
    for (size_t depth = branches.size();; --depth) {
      if (cur.count() <= geo.cap(cur.level)) {
        CW_RETURN_IF_ERROR(write_node(cur));
        break;
      }
      Node right = new_node(cur.level);
      CW_RETURN_IF_ERROR(alloc_page(&right.page));
      int mid = cur.count() / 2;
      std::string sep_key;
      uint32_t sep_recno;
      if (cur.level == 0) {
        right.entries = cur.entries.substr(static_cast<size_t>(mid) * cur.esize);
        cur.entries.resize(static_cast<size_t>(mid) * cur.esize);
        sep_key = std::string(right.key(0));
        sep_recno = right.recno(0);
      } else {
        // The middle separator moves up; its child becomes the right node's first.
        sep_key = std::string(cur.key(mid));
        sep_recno = cur.recno(mid);
        right.child0 = cur.child(mid + 1);
        right.entries = cur.entries.substr(static_cast<size_t>(mid + 1) * cur.esize);
        cur.entries.resize(static_cast<size_t>(mid) * cur.esize);
      }
      CW_RETURN_IF_ERROR(write_node(right));
      CW_RETURN_IF_ERROR(write_node(cur));
      if (depth == 0) {
        if (hdr.height >= kMaxHeight) return Status::Overflow("index tree too deep");
        Node root = new_node(cur.level + 1);
        CW_RETURN_IF_ERROR(alloc_page(&root.page));
        root.child0 = cur.page;
        root.insert_entry(0, sep_key, sep_recno, right.page);
        CW_RETURN_IF_ERROR(write_node(root));
        hdr.root = root.page;
        ++hdr.height;
        break;
      }
      Node& parent = branches[depth - 1];
      parent.insert_entry(child_idx[depth - 1], sep_key, sep_recno, right.page);
      cur = std::move(parent);
    }
    ++hdr.entry_count;
    return header_after_change();
  }

  Status remove(const std::string& key, uint32_t recno) {
    Target t{key, recno};
    if (hdr.root == 0) return Status::NotFound("no such index entry", 0);
    std::vector<Node> branches;
    std::vector<int> child_idx;
    Node leaf;
    CW_RETURN_IF_ERROR(descend(t, &branches, &child_idx, &leaf));
    int pos = leaf.bound(t, false);
    if (pos >= leaf.count() || leaf.compare(pos, t) != 0) return Status::NotFound("no such index entry", 0);
    CW_RETURN_IF_ERROR(begin_change());
    leaf.erase_entry(pos);
    return finish_change(store_after_remove(std::move(leaf), branches, child_idx));
  }

  // Writes `cur` (one entry shorter than before), refilling it from a
  // sibling or merging it with one as far as nodes fall below half full.
  Status store_after_remove(Node cur, std::vector<Node>& branches, const std::vector<int>& child_idx) {
    for (size_t depth = branches.size();; --depth) {
      if (depth == 0) {  // cur is the root
        if (cur.count() > 0) {
          CW_RETURN_IF_ERROR(write_node(cur));
        } else if (cur.level == 0) {
          CW_RETURN_IF_ERROR(free_page(cur.page));
          hdr.root = 0;
          hdr.height = 0;
        } else {
          hdr.root = cur.child0;
          --hdr.height;
          CW_RETURN_IF_ERROR(free_page(cur.page));
        }
        break;
      }
      if (cur.count() >= geo.min_fill(cur.level)) {
        CW_RETURN_IF_ERROR(write_node(cur));
        break;
      }
      Node& parent = branches[depth - 1];
      int i = child_idx[depth - 1];
      int min = geo.min_fill(cur.level);
      if (i > 0) {
        Node left;
        CW_RETURN_IF_ERROR(read_node(parent.child(i - 1), cur.level, &left));
        if (left.count() > min) {
          borrow_from_left(left, cur, parent, i - 1);
          CW_RETURN_IF_ERROR(write_node(left));
          CW_RETURN_IF_ERROR(write_node(cur));
          CW_RETURN_IF_ERROR(write_node(parent));
          break;
        }
        merge(left, cur, parent, i - 1);
        CW_RETURN_IF_ERROR(write_node(left));
        CW_RETURN_IF_ERROR(free_page(cur.page));
      } else {
        Node right;
        CW_RETURN_IF_ERROR(read_node(parent.child(1), cur.level, &right));
        if (right.count() > min) {
          borrow_from_right(cur, right, parent, 0);
          CW_RETURN_IF_ERROR(write_node(right));
          CW_RETURN_IF_ERROR(write_node(cur));
          CW_RETURN_IF_ERROR(write_node(parent));
          break;
        }
        merge(cur, right, parent, 0);
        CW_RETURN_IF_ERROR(write_node(cur));
        CW_RETURN_IF_ERROR(free_page(right.page));
      }
      cur = std::move(parent);
    }
    --hdr.entry_count;
    return header_after_change();
  }

  // `sep` is the index of the parent entry that separates left from right.
  static void borrow_from_left(Node& left, Node& right, Node& parent, int sep) {
    int last = left.count() - 1;
    if (right.level == 0) {
      right.insert_entry(0, left.key(last), left.recno(last), 0);
      parent.set_separator(sep, right.key(0), right.recno(0));
    } else {
      std::string up_key(left.key(last));
      uint32_t up_recno = left.recno(last);
      right.insert_entry(0, parent.key(sep), parent.recno(sep), right.child0);
      right.child0 = left.child(last + 1);
      parent.set_separator(sep, up_key, up_recno);
    }
    left.erase_entry(last);
  }

  static void borrow_from_right(Node& left, Node& right, Node& parent, int sep) {
    if (left.level == 0) {
      left.insert_entry(left.count(), right.key(0), right.recno(0), 0);
      right.erase_entry(0);
      parent.set_separator(sep, right.key(0), right.recno(0));
    } else {
      left.insert_entry(left.count(), parent.key(sep), parent.recno(sep), right.child0);
      parent.set_separator(sep, right.key(0), right.recno(0));
      right.child0 = right.child(1);
      right.erase_entry(0);
    }
  }

  // Moves everything of right into left and drops their separator.
  static void merge(Node& left, Node& right, Node& parent, int sep) {
    if (left.level > 0) left.insert_entry(left.count(), parent.key(sep), parent.recno(sep), right.child0);
    left.entries += right.entries;
    parent.erase_entry(sep);
  }

  // ---- cursor ----

  void forget_cursor() {
    where = Where::kEof;
    cursor.clear();
  }

  void take_current() {
    const Step& leaf = cursor.back();
    cur_key.assign(leaf.node->key(leaf.index));
    cur_recno = leaf.node->recno(leaf.index);
    where = Where::kEntry;
  }

  Status fail_cursor(Status st) {
    forget_cursor();
    return st;
  }

  // From the given subtree down to its first (or last) entry.
  Status descend_edge(uint32_t page, int level, bool leftmost) {
    for (;; --level) {
      NodeRef n;
      Status st = read_shared(page, level, &n);
      if (!st.ok()) return fail_cursor(st);
      int idx = leftmost ? 0 : (level > 0 ? n->count() : n->count() - 1);
      if (level > 0) page = n->child(idx);
      cursor.push_back({std::move(n), idx});
      if (level == 0) break;
    }
    take_current();
    return Status::Ok();
  }

  // To the first entry >= t (> t when `after`), or past the end.
  Status seek_target(const Target& t, bool after) {
    forget_cursor();
    if (hdr.root == 0) return Status::Ok();
    uint32_t page = hdr.root;
    for (int level = static_cast<int>(hdr.height) - 1;; --level) {
      NodeRef n;
      Status st = read_shared(page, level, &n);
      if (!st.ok()) return fail_cursor(st);
      int idx = level > 0 ? n->child_for(t) : n->bound(t, after);
      if (level > 0) page = n->child(idx);
      cursor.push_back({std::move(n), idx});
      if (level == 0) break;
    }
    const Step& leaf = cursor.back();
    if (leaf.index < leaf.node->count()) {
      take_current();
      return Status::Ok();
    }
    // Everything in this leaf is smaller: the answer is the next leaf's first.
    cursor.back().index = leaf.node->count() - 1;
    return forward();
  }

  Status forward() {
    Step& leaf = cursor.back();
    if (++leaf.index < leaf.node->count()) {
      take_current();
      return Status::Ok();
    }
    cursor.pop_back();
    while (!cursor.empty()) {
      Step& s = cursor.back();
      if (s.index < s.node->count()) {
        ++s.index;
        return descend_edge(s.node->child(s.index), s.node->level - 1, true);
      }
      cursor.pop_back();
    }
    where = Where::kEof;
    return Status::Ok();
  }

  Status backward() {
    Step& leaf = cursor.back();
    if (--leaf.index >= 0) {
      take_current();
      return Status::Ok();
    }
    cursor.pop_back();
    while (!cursor.empty()) {
      Step& s = cursor.back();
      if (s.index > 0) {
        --s.index;
        return descend_edge(s.node->child(s.index), s.node->level - 1, false);
      }
      cursor.pop_back();
    }
    where = Where::kBof;
    return Status::Ok();
  }

  // One step on (ahead) or back from the current entry. In a sound tree the
  // step lands on an entry strictly after (before) the one it left; one that
  // does not has reached a page a second time or a page out of order, as in a
  // damaged file whose branches point to one child more than once. Refusing
  // that step keeps a walk from showing entries twice and ends it within as
  // many steps as the file has entries (a file of 33 such pages would
  // otherwise be walked for more than 113^31 steps).
  Status step(bool ahead) {
    const std::string was_key = cur_key;
    const uint32_t was_recno = cur_recno;
    CW_RETURN_IF_ERROR(ahead ? forward() : backward());
    if (where != Where::kEntry) return Status::Ok();
    const int c = cur_key.compare(was_key);  // as unsigned bytes, like the tree
    const bool after = c != 0 ? c > 0 : cur_recno > was_recno;
    const bool same = c == 0 && cur_recno == was_recno;
    if (same || after != ahead) return fail_cursor(corrupt());
    return Status::Ok();
  }

  Status to_edge(bool leftmost) {
    forget_cursor();
    if (hdr.root == 0) return Status::Ok();
    return descend_edge(hdr.root, static_cast<int>(hdr.height) - 1, leftmost);
  }

  // ---- integrity ----

  struct Walk {
    std::vector<bool> seen;
    uint64_t entries = 0;
  };

  // Checks the subtree at `page`, whose entries must lie in [lo, hi).
  Status check_subtree(uint32_t page, int level, bool is_root, const std::optional<Target>& lo,
                       const std::optional<Target>& hi, Walk* w) {
    if (page == 0 || page >= hdr.page_count || w->seen[page]) return corrupt();
    w->seen[page] = true;
    Node n;
    CW_RETURN_IF_ERROR(read_node(page, level, &n));
    if (!is_root && n.count() < geo.min_fill(level)) return corrupt();
    for (int i = 0; i < n.count(); ++i) {
      Target here{n.key(i), n.recno(i)};
      if (level == 0 && here.recno == 0) return corrupt();
      if (i > 0 && n.compare(i - 1, here) >= 0) return corrupt();
      if (lo && n.compare(i, *lo) < 0) return corrupt();
      if (hi && n.compare(i, *hi) >= 0) return corrupt();
    }
    if (level == 0) {
      w->entries += static_cast<uint64_t>(n.count());
      return Status::Ok();
    }
    for (int c = 0; c <= n.count(); ++c) {
      std::optional<Target> clo = c == 0 ? lo : std::optional<Target>(Target{n.key(c - 1), n.recno(c - 1)});
      std::optional<Target> chi = c == n.count() ? hi : std::optional<Target>(Target{n.key(c), n.recno(c)});
      CW_RETURN_IF_ERROR(check_subtree(n.child(c), level - 1, false, clo, chi, w));
    }
    return Status::Ok();
  }

  Status check_integrity() {
    if (broken) return corrupt();
    // The walk is of the file: every page is read from it again.
    pages.clear();
    uint64_t size = 0;
    CW_RETURN_IF_ERROR(file->size(&size));
    if (size != static_cast<uint64_t>(hdr.page_count) * kPageSize) return corrupt();
    Walk w;
    w.seen.assign(hdr.page_count, false);
    w.seen[0] = true;
    if (hdr.root != 0) {
      CW_RETURN_IF_ERROR(
          check_subtree(hdr.root, static_cast<int>(hdr.height) - 1, true, std::nullopt, std::nullopt, &w));
    }
    if (w.entries != hdr.entry_count) return corrupt();
    for (uint32_t p = hdr.free_head; p != 0;) {
      if (p >= hdr.page_count || w.seen[p]) return corrupt();
      w.seen[p] = true;
      char buf[kPageSize];
      CW_RETURN_IF_ERROR(read_page(p, buf));
      if (get_le32(buf + kPgCrc) != page_crc(buf, kPgCrc) || static_cast<uint8_t>(buf[kPgKind]) != kKindFree) {
        return corrupt();
      }
      p = get_le32(buf + kPgLink);
    }
    // Every page is either in the tree or on the free list.
    if (std::find(w.seen.begin(), w.seen.end(), false) != w.seen.end()) return corrupt();
    return Status::Ok();
  }
};

namespace {

// Writes the pages of a bulk load in order, a chunk at a time.
class PageWriter {
 public:
  explicit PageWriter(File* f) : file_(f) {}
  uint32_t next_page() const { return next_; }
  Status add(const Node& n) {
    size_t at = buf_.size();
    buf_.resize(at + kPageSize);
    encode_node(n, buf_.data() + at);
    ++next_;
    if (buf_.size() >= kChunk) return flush();
    return Status::Ok();
  }
  Status flush() {
    if (buf_.empty()) return Status::Ok();
    CW_RETURN_IF_ERROR(file_->write_at(written_, buf_.data(), buf_.size()));
    written_ += buf_.size();
    buf_.clear();
    return Status::Ok();
  }

 private:
  static constexpr size_t kChunk = 64 * kPageSize;
  File* file_;
  std::string buf_;
  uint32_t next_ = 1;
  uint64_t written_ = kPageSize;  // the header goes in last
};

// The smallest entry of a subtree, and the subtree's page.
struct Built {
  std::string key;
  uint32_t recno;
  uint32_t page;
};

// Splits `total` items into `groups` runs whose lengths differ by at most one.
uint64_t group_size(uint64_t total, uint64_t groups, uint64_t g) { return total / groups + (g < total % groups ? 1 : 0); }

// Writes the tree of `n` entries, which `put` supplies in ascending order
// (entry i as its leaf entry bytes: key, then record number), leaves first.
// An entry that is not strictly above the one before it, or has record
// number 0, stops the build: Status::Invalid.
Status write_tree(File* file, const Geometry& geo, uint64_t n, const NtxIndex::EntryWriter& put, Header* hdr) {
  PageWriter out(file);
  std::vector<Built> level_items;
  if (n > 0) {
    const uint64_t cap = static_cast<uint64_t>(geo.leaf_cap);
    const uint64_t leaves = (n + cap - 1) / cap;
    const size_t es = geo.leaf_entry;
    uint64_t at = 0;
    std::string prev(es, '\0');
    for (uint64_t g = 0; g < leaves; ++g) {
      Node leaf;
      leaf.level = 0;
      leaf.esize = es;
      leaf.key_len = geo.key_len;
      leaf.page = out.next_page();
      const uint64_t m = group_size(n, leaves, g);
      leaf.entries.resize(m * es);
      for (uint64_t k = 0; k < m; ++k) {
        char* e = leaf.entries.data() + k * es;
        put(at + k, e);
        if (get_le32(e + geo.key_len) == 0) return Status::Invalid("record number 0 in index");
        if (at + k > 0) {
          int c = std::memcmp(prev.data(), e, geo.key_len);
          if (c > 0 || (c == 0 && get_le32(prev.data() + geo.key_len) >= get_le32(e + geo.key_len))) {
            return Status::Invalid(c == 0 && get_le32(prev.data() + geo.key_len) == get_le32(e + geo.key_len)
                                       ? "entry twice in index"
                                       : "index entries out of order");
          }
        }
        std::memcpy(prev.data(), e, es);
      }
      level_items.push_back({std::string(leaf.key(0)), leaf.recno(0), leaf.page});
      CW_RETURN_IF_ERROR(out.add(leaf));
      at += m;
    }
    hdr->height = 1;
  }
  while (level_items.size() > 1) {
    size_t fanout = static_cast<size_t>(geo.branch_cap) + 1;
    size_t c = level_items.size();
    size_t groups = (c + fanout - 1) / fanout;
    std::vector<Built> upper;
    size_t at = 0;
    for (size_t g = 0; g < groups; ++g) {
      Node br;
      br.level = static_cast<int>(hdr->height);
      br.esize = geo.branch_entry;
      br.key_len = geo.key_len;
      br.page = out.next_page();
      size_t m = group_size(c, groups, g);
      br.child0 = level_items[at].page;
      for (size_t k = 1; k < m; ++k) {
        const Built& b = level_items[at + k];
        br.insert_entry(br.count(), b.key, b.recno, b.page);
      }
      upper.push_back({level_items[at].key, level_items[at].recno, br.page});
      CW_RETURN_IF_ERROR(out.add(br));
      at += m;
    }
    level_items = std::move(upper);
    ++hdr->height;
  }
  CW_RETURN_IF_ERROR(out.flush());
  hdr->root = level_items.empty() ? 0 : level_items[0].page;
  hdr->page_count = out.next_page();
  hdr->entry_count = n;
  char page[kPageSize];
  encode_header(*hdr, page);
  return file->write_at(0, page, kPageSize);
}

}  // namespace

NtxIndex::NtxIndex(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
NtxIndex::~NtxIndex() = default;

namespace {

Status check_build_request(const std::string& key_expr, int key_len, uint64_t count) {
  if (key_len <= 0) return Status::Invalid("zero length index key");
  if (key_len > kMaxKeyLen) return Status::Invalid("index key longer than " + std::to_string(kMaxKeyLen));
  if (key_expr.empty() || key_expr.size() > kMaxKeyExprLen) return Status::Invalid("bad index key expression");
  if (count > kMaxRecno) return Status::Invalid("too many index entries");
  return Status::Ok();
}

}  // namespace

Status NtxIndex::build(FileSystem& fs, const std::string& path, const std::string& key_expr, int key_len,
                       uint32_t stamp, uint32_t table_records, std::vector<IndexEntry> entries,
                       std::unique_ptr<NtxIndex>* out) {
  CW_RETURN_IF_ERROR(check_build_request(key_expr, key_len, entries.size()));
  for (IndexEntry& e : entries) {
    if (e.recno == 0) return Status::Invalid("record number 0 in index");
    if (e.key.size() != static_cast<size_t>(key_len)) e.key = fit_key(e.key, key_len);
  }
  std::sort(entries.begin(), entries.end(), [](const IndexEntry& a, const IndexEntry& b) {
    int c = a.key.compare(b.key);  // std::string compares as unsigned char
    return c != 0 ? c < 0 : a.recno < b.recno;
  });
  const size_t kl = static_cast<size_t>(key_len);
  return build_sorted(fs, path, key_expr, key_len, stamp, table_records, entries.size(),
                      [&](uint64_t i, char* dst) {
                        std::memcpy(dst, entries[i].key.data(), kl);
                        put_le32(dst + kl, entries[i].recno);
                      },
                      out);
}

Status NtxIndex::build_sorted(FileSystem& fs, const std::string& path, const std::string& key_expr, int key_len,
                              uint32_t stamp, uint32_t table_records, uint64_t count, const EntryWriter& put,
                              std::unique_ptr<NtxIndex>* out) {
  CW_RETURN_IF_ERROR(check_build_request(key_expr, key_len, count));
  Header hdr;
  hdr.stamp = stamp;
  hdr.table_records = table_records;
  hdr.key_len = key_len;
  hdr.key_expr = key_expr;
  Geometry geo(key_len);
  CW_RETURN_IF_ERROR(
      write_file_atomically(fs, path, [&](File& file) { return write_tree(&file, geo, count, put, &hdr); }));
  return open(fs, path, out);
}

Status NtxIndex::open(FileSystem& fs, const std::string& path, std::unique_ptr<NtxIndex>* out, bool writable) {
  std::unique_ptr<File> file;
  CW_RETURN_IF_ERROR(fs.open(path, writable ? OpenMode::kReadWrite : OpenMode::kRead, &file));
  uint64_t size = 0;
  CW_RETURN_IF_ERROR(file->size(&size));
  if (size < kPageSize) return corrupt();
  char page[kPageSize];
  size_t got = 0;
  CW_RETURN_IF_ERROR(file->read_at(0, kPageSize, page, &got));
  Header hdr;
  if (got != kPageSize || !decode_header(page, &hdr)) return corrupt();
  // A file still marked as changing was left half-way through a change.
  if (hdr.flags != 0) return corrupt();
  if (size != static_cast<uint64_t>(hdr.page_count) * kPageSize) return corrupt();
  *out = std::unique_ptr<NtxIndex>(new NtxIndex(std::make_unique<Impl>(fs, path, std::move(file), std::move(hdr))));
  return Status::Ok();
}

const std::string& NtxIndex::key_expr() const { return impl_->hdr.key_expr; }
int NtxIndex::key_len() const { return impl_->hdr.key_len; }
uint32_t NtxIndex::stamp() const { return impl_->hdr.stamp; }
uint32_t NtxIndex::table_records() const { return impl_->hdr.table_records; }
uint64_t NtxIndex::entry_count() const { return impl_->hdr.entry_count; }

Status NtxIndex::sync() {
  if (impl_->broken || impl_->closed) return corrupt();
  return impl_->file->sync();
}

Status NtxIndex::close() { return impl_->close(); }

void NtxIndex::abandon() { impl_->closed = true; }

Status NtxIndex::set_table_records(uint32_t n) {
  if (impl_->broken) return corrupt();
  if (impl_->hdr.table_records == n) return Status::Ok();
  CW_RETURN_IF_ERROR(impl_->begin_change());
  impl_->hdr.table_records = n;
  return impl_->finish_change(impl_->write_header());
}

Status NtxIndex::insert(std::string_view key, uint32_t recno) {
  if (impl_->broken) return corrupt();
  if (recno == 0) return Status::Invalid("record number 0 in index");
  return impl_->insert(fit_key(key, impl_->hdr.key_len), recno);
}

Status NtxIndex::insert(std::string_view key, uint32_t recno, uint32_t table_records) {
  if (impl_->broken) return corrupt();
  if (recno == 0) return Status::Invalid("record number 0 in index");
  return impl_->insert(fit_key(key, impl_->hdr.key_len), recno, table_records);
}

Status NtxIndex::move(std::string_view old_key, std::string_view new_key, uint32_t recno) {
  if (impl_->broken) return corrupt();
  return impl_->move(fit_key(old_key, impl_->hdr.key_len), fit_key(new_key, impl_->hdr.key_len), recno);
}

Status NtxIndex::remove(std::string_view key, uint32_t recno) {
  if (impl_->broken) return corrupt();
  return impl_->remove(fit_key(key, impl_->hdr.key_len), recno);
}

Status NtxIndex::first() {
  if (impl_->broken) return corrupt();
  return impl_->to_edge(true);
}

Status NtxIndex::last() {
  if (impl_->broken) return corrupt();
  return impl_->to_edge(false);
}

Status NtxIndex::next() {
  if (impl_->broken) return corrupt();
  switch (impl_->where) {
    case Impl::Where::kEntry: return impl_->step(true);
    case Impl::Where::kBof: return impl_->to_edge(true);
    case Impl::Where::kEof: break;
  }
  return Status::Ok();
}

Status NtxIndex::prev() {
  if (impl_->broken) return corrupt();
  switch (impl_->where) {
    case Impl::Where::kEntry: return impl_->step(false);
    case Impl::Where::kEof:
      // As in the table: one step back from the end is the last entry.
      if (impl_->hdr.root == 0) {
        impl_->where = Impl::Where::kBof;
        return Status::Ok();
      }
      return impl_->to_edge(false);
    case Impl::Where::kBof: break;
  }
  return Status::Ok();
}

Status NtxIndex::seek(std::string_view prefix, bool* found) {
  *found = false;
  if (impl_->broken) return corrupt();
  const size_t kl = static_cast<size_t>(impl_->hdr.key_len);
  // Blanks past the key's length change nothing: a key equals its text
  // with trailing blanks.
  while (prefix.size() > kl && prefix.back() == ' ') prefix.remove_suffix(1);
  if (prefix.size() > kl) {
    // No key begins with a longer text; stop after every key equal to its start.
    std::string start(prefix.substr(0, kl));
    return impl_->seek_target(Target{start, kMaxRecno}, true);
  }
  // Padding with the smallest byte and record 0 puts the target before every
  // entry that begins with the prefix.
  std::string low(prefix);
  low.resize(kl, '\0');
  CW_RETURN_IF_ERROR(impl_->seek_target(Target{low, 0}, false));
  *found = impl_->where == Impl::Where::kEntry && std::string_view(impl_->cur_key).substr(0, prefix.size()) == prefix;
  return Status::Ok();
}

Status NtxIndex::position(std::string_view key, uint32_t recno) {
  if (impl_->broken) return corrupt();
  std::string k = fit_key(key, impl_->hdr.key_len);
  CW_RETURN_IF_ERROR(impl_->seek_target(Target{k, recno}, false));
  if (impl_->where == Impl::Where::kEntry && impl_->cur_key == k && impl_->cur_recno == recno) return Status::Ok();
  impl_->forget_cursor();
  return Status::NotFound("no such index entry", 0);
}

bool NtxIndex::eof() const { return impl_->where == Impl::Where::kEof || impl_->hdr.root == 0; }
bool NtxIndex::bof() const { return impl_->where == Impl::Where::kBof; }

const std::string& NtxIndex::key() const {
  static const std::string kNone;
  return impl_->where == Impl::Where::kEntry ? impl_->cur_key : kNone;
}

uint32_t NtxIndex::recno() const { return impl_->where == Impl::Where::kEntry ? impl_->cur_recno : 0; }

Status NtxIndex::check_integrity() { return impl_->check_integrity(); }

}  // namespace cw::data
