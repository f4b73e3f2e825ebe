#include "data/ntx_builder.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/little_endian.h"

namespace cw::data::ntx {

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

}  // namespace

Status check_build_request(const std::string& key_expr, int key_len, uint64_t count) {
  if (key_len <= 0) return Status::Invalid("zero length index key");
  if (key_len > kMaxKeyLen) return Status::Invalid("index key longer than " + std::to_string(kMaxKeyLen));
  if (key_expr.empty() || key_expr.size() > kMaxKeyExprLen) return Status::Invalid("bad index key expression");
  if (count > kMaxRecno) return Status::Invalid("too many index entries");
  return Status::Ok();
}

Status write_tree(File* file, const Geometry& geo, uint64_t n, const EntryWriter& put, Header* hdr) {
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

}  // namespace cw::data::ntx
