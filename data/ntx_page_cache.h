#pragma once
// The pages of one open index file (data/ntx_format.h): read and checked,
// kept in a bounded cache, written through, taken from and given back to
// the free list. The header lives here too, as the handle last wrote it or
// read it.
//
// A page is kept only after its checks passed (or as this handle last wrote
// it); it is dropped when it is freed or its write fails, and a kept page is
// still refused when it is asked for at another level than it holds.
#include <cstdint>
#include <memory>

#include "data/bounded_cache.h"
#include "data/file_system.h"
#include "data/ntx_format.h"
#include "data/status.h"

namespace cw::data::ntx {

// Checked tree pages kept in memory per open index: every branch of a
// million-entry index (some 140 pages) and the leaves in use, in some
// 1.2 MiB.
constexpr size_t kCachedPages = 1024;

class PageCache {
 public:
  using NodeRef = std::shared_ptr<const Node>;

  PageCache(std::unique_ptr<File> f, Header h) : file(std::move(f)), hdr(std::move(h)), geo(hdr.key_len) {}

  Status read_page(uint32_t no, char* buf);

  // A tree page at the level its parent puts it: checksum, kind, level and
  // entry count checked when it is read from the file. A page kept in the
  // cache passed those checks; it is still refused at any other level.
  Status read_shared(uint32_t no, int level, NodeRef* out);

  // The same, as a copy to change.
  Status read_node(uint32_t no, int level, Node* out);

  Node new_node(int level) const;

  Status write_node(const Node& n);

  Status write_header();

  // Takes a page from the free list, or a new one at the end of the file.
  Status alloc_page(uint32_t* no);

  Status free_page(uint32_t no);

  // Forgets every kept page: the next reads come from the file.
  void forget_pages() { pages.clear(); }

  std::unique_ptr<File> file;
  Header hdr;
  Geometry geo;
  // Tree pages as read and checked from the file, or as this handle last
  // wrote them.
  BoundedCache<NodeRef> pages{kCachedPages};
};

}  // namespace cw::data::ntx
