/*
 * Turns page numbers into checked nodes and back. A read is answered from the cache or, on a miss,
 * from the file, and a page is kept only if it decodes at the level asked for. Taking or freeing a
 * page changes the free-list head or the page count in the header in memory only, so the caller
 * must write the header afterwards.
 */
#include "data/ntx_page_cache.h"

#include <cstring>

#include "base/little_endian.h"

namespace cw::data::ntx {

Status PageCache::read_page(uint32_t no, char* buf) {
  // Page 0 is the header and never a node; with page_count 5, only pages 1 to 4 pass.
  if (no == 0 || no >= hdr.page_count) return corrupt();
  size_t got = 0;
  CW_RETURN_IF_ERROR(file->read_at(static_cast<uint64_t>(no) * kPageSize, kPageSize, buf, &got));
  if (got != kPageSize) return corrupt();
  return Status::Ok();
}

Status PageCache::read_shared(uint32_t no, int level, NodeRef* out) {
  if (const NodeRef* kept = pages.find(no)) {
    if ((*kept)->level != level) return corrupt();
    *out = *kept;
    return Status::Ok();
  }
  char buf[kPageSize];
  CW_RETURN_IF_ERROR(read_page(no, buf));
  auto node = std::make_shared<Node>();
  if (!decode_node(buf, no, level, geo, node.get())) return corrupt();
  pages.put(no, node);
  *out = std::move(node);
  return Status::Ok();
}

Status PageCache::read_node(uint32_t no, int level, Node* out) {
  NodeRef n;
  CW_RETURN_IF_ERROR(read_shared(no, level, &n));
  *out = *n;
  return Status::Ok();
}

Node PageCache::new_node(int level) const {
  Node n;
  n.level = level;
  n.esize = geo.entry_size(level);
  n.key_len = geo.key_len;
  return n;
}

Status PageCache::write_node(const Node& n) {
  char buf[kPageSize];
  encode_node(n, buf);
  // Dropped first, so that after a failed write the cache cannot answer with contents the file may
  // no longer hold.
  pages.drop(n.page);
  CW_RETURN_IF_ERROR(file->write_at(static_cast<uint64_t>(n.page) * kPageSize, buf, kPageSize));
  pages.put(n.page, std::make_shared<const Node>(n));
  return Status::Ok();
}

Status PageCache::write_header() {
  char buf[kPageSize];
  encode_header(hdr, buf);
  return file->write_at(0, buf, kPageSize);
}

Status PageCache::alloc_page(uint32_t* no) {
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
  // One more increment would wrap page_count to 0.
  if (hdr.page_count == 0xFFFFFFFFu) return Status::Overflow("index file full");
  *no = hdr.page_count++;
  return Status::Ok();
}

Status PageCache::free_page(uint32_t no) {
  char buf[kPageSize];
  std::memset(buf, 0, kPageSize);
  buf[kPgKind] = static_cast<char>(kKindFree);
  put_le32(buf + kPgLink, hdr.free_head);
  put_le32(buf + kPgCrc, page_crc(buf, kPgCrc));
  pages.drop(no);
  CW_RETURN_IF_ERROR(file->write_at(static_cast<uint64_t>(no) * kPageSize, buf, kPageSize));
  // The head moves only once the page linking to the old head is written, so a failed write leaves
  // the chain reachable.
  hdr.free_head = no;
  return Status::Ok();
}

}  // namespace cw::data::ntx
