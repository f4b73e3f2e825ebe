/*
 * Turns headers and tree nodes into sealed 1024-byte pages and back. Encoding zeroes the page,
 * fills in its contents and computes the checksum last, because the checksum covers every other
 * byte. Decoding compares the checksum before it relies on any count or length, and reports
 * failure as false, leaving the caller to choose the error. No state is kept: the functions work
 * on page buffers the caller owns, which must hold kPageSize bytes.
 */
#include "data/ntx_format.h"

#include <zlib.h>

namespace cw::data::ntx {

namespace {

// CRC-32 (IEEE 802.3, as in zip and PNG).
uint32_t crc_update(uint32_t crc, const char* p, size_t n) {
  return static_cast<uint32_t>(::crc32(crc, reinterpret_cast<const Bytef*>(p), static_cast<uInt>(n)));
}

}  // namespace

Status corrupt() { return Status::Corrupt("index file corrupted"); }

// Runs the checksum over three pieces, with four zero bytes standing in for the stored field, so a
// page can be checked without being altered. For a tree page (crc_at 4) the pieces are 4, 4 and
// 1016 bytes.
uint32_t page_crc(const char* page, size_t crc_at) {
  static constexpr char kZero[4] = {0, 0, 0, 0};
  uint32_t c = crc_update(0, page, crc_at);
  c = crc_update(c, kZero, 4);
  return crc_update(c, page + crc_at + 4, kPageSize - crc_at - 4);
}

// With key_len 5, "AB" gains three blanks and "ABCDEFG" becomes "ABCDE", so long texts that differ
// only past the cut become equal keys.
std::string fit_key(std::string_view key, int key_len) {
  std::string k(key.substr(0, static_cast<size_t>(key_len)));
  k.resize(static_cast<size_t>(key_len), ' ');
  return k;
}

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
  // The length is not checked here, so the expression must already be within kMaxKeyExprLen: 52 +
  // 255 = 307 bytes, well inside the page.
  std::memcpy(page + kHdrExpr, h.key_expr.data(), h.key_expr.size());
  put_le32(page + kHdrCrc, page_crc(page, kHdrCrc));
}

// On false, `h` may already hold some of the fields, so it must not be used.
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
  // Root, height and entry count must be all zero or all nonzero; root 5 with height 0 is refused.
  if (empty != (h->height == 0) || empty != (h->entry_count == 0)) return false;
  return true;
}

void encode_node(const Node& n, char* page) {
  std::memset(page, 0, kPageSize);
  std::memcpy(page + kPgEntries, n.entries.data(), n.entries.size());
  seal_node_page(page, n.level, n.count(), n.child0);
}

void seal_node_page(char* page, int level, int count, uint32_t child0) {
  page[kPgKind] = static_cast<char>(kKindNode);
  page[kPgLevel] = static_cast<char>(level);
  put_le16(page + kPgCount, static_cast<uint16_t>(count));
  put_le32(page + kPgLink, level > 0 ? child0 : 0);
  put_le32(page + kPgCrc, page_crc(page, kPgCrc));
}

bool decode_node(const char* buf, uint32_t no, int level, const Geometry& geo, Node* out) {
  if (get_le32(buf + kPgCrc) != page_crc(buf, kPgCrc)) return false;
  if (static_cast<uint8_t>(buf[kPgKind]) != kKindNode || static_cast<uint8_t>(buf[kPgLevel]) != level) return false;
  const int n = get_le16(buf + kPgCount);
  // This bound keeps the copy below inside the page. With key length 10 a leaf entry takes 14
  // bytes, the capacity is 1012 / 14 = 72, and 72 entries end 1008 bytes after kPgEntries.
  if (n < 1 || n > geo.cap(level)) return false;
  out->page = no;
  out->level = level;
  out->esize = geo.entry_size(level);
  out->key_len = geo.key_len;
  out->child0 = level > 0 ? get_le32(buf + kPgLink) : 0;
  out->entries.assign(buf + kPgEntries, static_cast<size_t>(n) * out->esize);
  return true;
}

}  // namespace cw::data::ntx
