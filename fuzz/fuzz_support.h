#pragma once
// Pieces shared by the fuzz targets: the page checksums of an index file,
// recomputed so that mutated pages get past the checksum test and reach the
// tree checks behind it, and the marker that splits a combined input into a
// table part and an index part.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace cw::fuzz {

inline constexpr size_t kNtxPageSize = 1024;

// Between the table bytes and the index bytes of a combined input. After it
// comes one flags byte, then the index file.
inline constexpr std::string_view kNtxMarker = "CW-NTX::";

// Flags of an index part (the first byte of an ntx input, the byte after the
// marker of a combined one).
inline constexpr uint8_t kFixChecksums = 0x01;  // recompute every page's CRC-32
inline constexpr uint8_t kMakeChanges = 0x02;   // insert and remove entries too

// CRC-32 of zip and PNG over a page whose four bytes at crc_at count as zero,
// the way the index file keeps them (docs/ntx-format.md).
inline uint32_t ntx_page_crc(const char* page, size_t crc_at) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < kNtxPageSize; ++i) {
    unsigned char b = (i >= crc_at && i < crc_at + 4) ? 0 : static_cast<unsigned char>(page[i]);
    c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  }
  return c ^ 0xFFFFFFFFu;
}

// Writes the right checksum into every whole page: at byte 8 of the header
// page, at byte 4 of every other page.
inline void fix_ntx_checksums(std::string* bytes) {
  for (size_t at = 0; at + kNtxPageSize <= bytes->size(); at += kNtxPageSize) {
    char* page = bytes->data() + at;
    const size_t crc_at = at == 0 ? 8 : 4;
    const uint32_t crc = ntx_page_crc(page, crc_at);
    for (int i = 0; i < 4; ++i) page[crc_at + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
  }
}

// A property the code must keep whatever the input; breaking it is a fault
// the fuzzer reports like a crash.
#define CW_FUZZ_CHECK(cond)                                                            \
  do {                                                                                 \
    if (!(cond)) {                                                                     \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                    \
    }                                                                                  \
  } while (0)

}  // namespace cw::fuzz
