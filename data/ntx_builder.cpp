#include "data/ntx_builder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/little_endian.h"

namespace cw::data::ntx {

namespace {

// Writes the pages of a bulk load in order, many pages to a write.
class PageWriter {
 public:
  // `pages`: how many pages go in one write.
  PageWriter(File* f, size_t pages) : file_(f), chunk_(pages * kPageSize), buf_(new char[chunk_]) {}
  uint32_t next_page() const { return next_; }
  // Room for the next page, its bytes unset; add() or add_sealed() fills it.
  char* slot() { return buf_.get() + used_; }
  // The page in slot() is complete.
  Status add_sealed() {
    used_ += kPageSize;
    ++next_;
    if (used_ == chunk_) return flush();
    return Status::Ok();
  }
  Status add(const Node& n) {
    encode_node(n, slot());
    return add_sealed();
  }
  Status flush() {
    if (used_ == 0) return Status::Ok();
    CW_RETURN_IF_ERROR(file_->write_at(written_, buf_.get(), used_));
    written_ += used_;
    used_ = 0;
    return Status::Ok();
  }

 private:
  File* file_;
  size_t chunk_;
  std::unique_ptr<char[]> buf_;
  size_t used_ = 0;
  uint32_t next_ = 1;
  uint64_t written_ = kPageSize;  // the header goes in last
};

// Below zero, zero or above as leaf entry a sorts before, with or after b.
int compare_entries(const char* a, const char* b, size_t key_len) {
  if (key_len >= 4 && key_len <= 8) {
    // The key in one big-endian word: the entry (key + 4) holds 8 bytes,
    // those past the key masked off.
    uint64_t x = 0, y = 0;
    for (size_t i = 0; i < 8; ++i) {
      x = (x << 8) | static_cast<unsigned char>(a[i]);
      y = (y << 8) | static_cast<unsigned char>(b[i]);
    }
    const uint64_t mask = ~uint64_t{0} << (8 * (8 - key_len));
    x &= mask;
    y &= mask;
    if (x != y) return x < y ? -1 : 1;
  } else {
    for (size_t i = 0; i < key_len; ++i) {
      const auto p = static_cast<unsigned char>(a[i]), q = static_cast<unsigned char>(b[i]);
      if (p != q) return p < q ? -1 : 1;
    }
  }
  const uint32_t ra = get_le32(a + key_len), rb = get_le32(b + key_len);
  return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

// The smallest entry of a subtree, and the subtree's page.
struct Built {
  std::string key;
  uint32_t recno;
  uint32_t page;
};

// Splits `total` items into `groups` runs whose lengths differ by at most one.
uint64_t group_size(uint64_t total, uint64_t groups, uint64_t g) { return total / groups + (g < total % groups ? 1 : 0); }

}  // namespace

Status check_build_request(const std::string& key_expr, int key_len, uint64_t count) {
  if (key_len <= 0) return Status::Invalid("zero length index key");
  if (key_len > kMaxKeyLen) return Status::Invalid("index key longer than " + std::to_string(kMaxKeyLen));
  if (key_expr.empty() || key_expr.size() > kMaxKeyExprLen) return Status::Invalid("bad index key expression");
  if (count > kMaxRecno) return Status::Invalid("too many index entries");
  return Status::Ok();
}

Status write_tree(File* file, const Geometry& geo, uint64_t n, const EntryWriter& put, Header* hdr) {
  const size_t es = geo.leaf_entry;
  return write_tree(
      file, geo, n,
      [&](uint64_t first, uint64_t count, char* dst) {
        for (uint64_t k = 0; k < count; ++k) put(first + k, dst + k * es);
      },
      hdr);
}

Status write_tree(File* file, const Geometry& geo, uint64_t n, const EntryRunWriter& put, Header* hdr) {
  const uint64_t cap = static_cast<uint64_t>(geo.leaf_cap);
  const uint64_t leaves = (n + cap - 1) / cap;
  // Writes of up to 64 pages, but no more than a quarter of the leaves: the
  // buffer stays small beside the entries of a small index.
  PageWriter out(file, static_cast<size_t>(std::clamp<uint64_t>(leaves / 4, 4, 64)));
  std::vector<Built> level_items;
  if (n > 0) {
    const size_t es = geo.leaf_entry, kl = geo.key_len;
    uint64_t at = 0;
    std::string prev(es, '\0');  // the last entry of the leaf before
    level_items.reserve(static_cast<size_t>(leaves));
    for (uint64_t g = 0; g < leaves; ++g) {
      // The leaf's entries go straight into its page.
      char* page = out.slot();
      char* entries = page + kPgEntries;
      const uint64_t m = group_size(n, leaves, g);
      put(at, m, entries);
      const size_t used = static_cast<size_t>(m) * es;
      std::memset(entries + used, 0, kPageSize - kPgEntries - used);
      for (uint64_t k = 0; k < m; ++k) {
        const char* e = entries + k * es;
        if (get_le32(e + kl) == 0) return Status::Invalid("record number 0 in index");
        if (at + k == 0) continue;
        const char* before = k == 0 ? prev.data() : e - es;
        const int c = compare_entries(before, e, kl);
        if (c >= 0) return Status::Invalid(c == 0 ? "entry twice in index" : "index entries out of order");
      }
      std::memcpy(prev.data(), entries + used - es, es);
      const uint32_t no = out.next_page();
      level_items.push_back({std::string(entries, kl), get_le32(entries + kl), no});
      seal_node_page(page, 0, static_cast<int>(m), 0);
      CW_RETURN_IF_ERROR(out.add_sealed());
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

}  // namespace cw::data::ntx
