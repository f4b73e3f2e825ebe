#pragma once
// Forging index pages for tests and fuzz targets: a page of an index file
// carries a CRC-32 of itself (zlib's, as in zip and PNG) with its own four
// bytes counted as zero (docs/ntx-format.md). A page changed by a test gets
// the checksum it should have, so that the change reaches the tree checks
// behind the checksum test.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/little_endian.h"

namespace cw::data::testing {

inline constexpr size_t kNtxPageSize = 1024;

// Where the checksum of page `no` is: byte 8 of the header page, byte 4 of
// every other page.
inline size_t ntx_crc_offset(uint32_t no) { return no == 0 ? 8 : 4; }

inline uint32_t ntx_page_crc(const char* page, size_t crc_at) {
  static constexpr char kZero[4] = {0, 0, 0, 0};
  auto update = [](uLong c, const char* p, size_t n) {
    return ::crc32(c, reinterpret_cast<const Bytef*>(p), static_cast<uInt>(n));
  };
  uLong c = update(0, page, crc_at);
  c = update(c, kZero, 4);
  return static_cast<uint32_t>(update(c, page + crc_at + 4, kNtxPageSize - crc_at - 4));
}

// Gives page `no` of the index file in `file` the checksum it should have.
inline void seal_ntx_page(std::string& file, uint32_t no) {
  char* page = file.data() + static_cast<size_t>(no) * kNtxPageSize;
  const size_t at = ntx_crc_offset(no);
  put_le32(page + at, ntx_page_crc(page, at));
}

}  // namespace cw::data::testing
