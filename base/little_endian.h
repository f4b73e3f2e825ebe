#pragma once
// Little-endian integers in byte buffers: the one coding of the numbers in
// the table (.dbf), index (.ntx) and memory-variable (.MEM) files.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace cw {

inline uint16_t get_le16(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return static_cast<uint16_t>(u[0] | (u[1] << 8));
}

inline uint32_t get_le32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return static_cast<uint32_t>(u[0]) | (static_cast<uint32_t>(u[1]) << 8) | (static_cast<uint32_t>(u[2]) << 16) |
         (static_cast<uint32_t>(u[3]) << 24);
}

inline uint64_t get_le64(const char* p) {
  return static_cast<uint64_t>(get_le32(p)) | (static_cast<uint64_t>(get_le32(p + 4)) << 32);
}

inline void put_le16(char* p, uint16_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>(v >> 8);
}

inline void put_le32(char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline void put_le64(char* p, uint64_t v) {
  put_le32(p, static_cast<uint32_t>(v));
  put_le32(p + 4, static_cast<uint32_t>(v >> 32));
}

// An IEEE 754 double as its 8 bytes, least significant first.
inline double get_le_double(const char* p) {
  const uint64_t bits = get_le64(p);
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

inline void put_le_double(char* p, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  put_le64(p, bits);
}

// The bytes of a 16- or 32-bit number, for building and checking files.
inline std::string le16_bytes(uint16_t v) {
  std::string s(2, '\0');
  put_le16(s.data(), v);
  return s;
}

inline std::string le32_bytes(uint32_t v) {
  std::string s(4, '\0');
  put_le32(s.data(), v);
  return s;
}

}  // namespace cw
