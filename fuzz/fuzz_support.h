#pragma once
// Pieces shared by the fuzz targets: the page checksums of an index file,
// recomputed so that mutated pages get past the checksum test and reach the
// tree checks behind it, and the marker that splits a combined input into a
// table part and an index part.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tests/support/ntx_pages.h"

namespace cw::fuzz {

using cw::data::testing::kNtxPageSize;

// Between the table bytes and the index bytes of a combined input. After it
// comes one flags byte, then the index file.
inline constexpr std::string_view kNtxMarker = "CW-NTX::";

// Flags of an index part (the first byte of an ntx input, the byte after the
// marker of a combined one).
inline constexpr uint8_t kFixChecksums = 0x01;  // recompute every page's CRC-32
inline constexpr uint8_t kMakeChanges = 0x02;   // insert and remove entries too

// Writes the right checksum into every whole page: at byte 8 of the header
// page, at byte 4 of every other page.
inline void fix_ntx_checksums(std::string* bytes) {
  for (size_t at = 0; at + kNtxPageSize <= bytes->size(); at += kNtxPageSize) {
    cw::data::testing::seal_ntx_page(*bytes, static_cast<uint32_t>(at / kNtxPageSize));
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
