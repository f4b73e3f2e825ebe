/*
 * Collects index keys in record order, sorts them and writes them out as leaf entries. The key
 * length picks one of two storage forms, and the methods branch on it alike. The calls must come
 * in the order add, sort, then put or put_run: record numbers come from the count of keys added,
 * and long keys can be written only through the order that sort makes.
 */
#include "data/sorted_keys.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace cw::data {

namespace {

void put_recno(char* dst, uint32_t v) {
  for (int i = 0; i < 4; ++i) dst[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void put_be64(char* dst, uint64_t v) {
  for (int i = 0; i < 8; ++i) dst[i] = static_cast<char>((v >> (8 * (7 - i))) & 0xFF);
}

void put_be32(char* dst, uint32_t v) {
  for (int i = 0; i < 4; ++i) dst[i] = static_cast<char>((v >> (8 * (3 - i))) & 0xFF);
}

}  // namespace

SortedKeys::SortedKeys(size_t key_len, uint32_t records) : key_len_(key_len) {
  if (key_len_ <= kPackedKeyLen) {
    packed_.reserve(records);
  } else {
    flat_.reserve(static_cast<size_t>(records) * key_len_);
  }
}

uint64_t SortedKeys::size() const { return key_len_ <= kPackedKeyLen ? packed_.size() : flat_.size() / key_len_; }

void SortedKeys::add(const char* key) {
  // Taken before the key is stored, so the first key gets record number 1.
  const uint32_t recno = static_cast<uint32_t>(size() + 1);
  if (key_len_ > kPackedKeyLen) {
    flat_.append(key, key_len_);
    return;
  }
  // The key bytes, zero-padded to 12, as one big-endian 96-bit number.
  uint64_t hi = 0;
  uint32_t lo = 0;
  // The cast keeps bytes from 0x80 up from being sign-extended over the bits above them. Key "AB"
  // gives hi = 0x4142000000000000.
  for (size_t j = 0; j < 8; ++j) hi = (hi << 8) | (j < key_len_ ? static_cast<unsigned char>(key[j]) : 0u);
  for (size_t j = 8; j < kPackedKeyLen; ++j) lo = (lo << 8) | (j < key_len_ ? static_cast<unsigned char>(key[j]) : 0u);
  packed_.push_back((static_cast<unsigned __int128>(hi) << 64) | (static_cast<unsigned __int128>(lo) << 32) | recno);
}

void SortedKeys::sort() {
  if (key_len_ <= kPackedKeyLen) {
    // The record number in the low bits makes the values distinct and orders equal keys, so no
    // stable sort is needed.
    std::sort(packed_.begin(), packed_.end());
    return;
  }
  order_.resize(flat_.size() / key_len_);
  std::iota(order_.begin(), order_.end(), 0u);
  const char* keys = flat_.data();
  const size_t kl = key_len_;
  // Equal keys keep record order: the positions are the record order.
  std::stable_sort(order_.begin(), order_.end(), [keys, kl](uint32_t a, uint32_t b) {
    return std::memcmp(keys + static_cast<size_t>(a) * kl, keys + static_cast<size_t>(b) * kl, kl) < 0;
  });
}

void SortedKeys::put(uint64_t i, char* dst) const { put_run(i, 1, dst); }

// The run must lie within size(), and dst needs room for count * (key_len_ + 4) bytes.
void SortedKeys::put_run(uint64_t first, uint64_t count, char* dst) const {
  const size_t es = key_len_ + 4;
  if (key_len_ <= kPackedKeyLen) {
    for (uint64_t i = first; i < first + count; ++i, dst += es) {
      const unsigned __int128 v = packed_[i];
      const uint64_t hi = static_cast<uint64_t>(v >> 64);
      const uint32_t lo = static_cast<uint32_t>(v >> 32);
      if (key_len_ >= 4) {
        // Whole words: the entry (key + 4) is at least 8 bytes long, and
        // at least 12 when the key is longer than 8; what a word writes
        // past the key the record number then overwrites.
        put_be64(dst, hi);
        // With a 10-byte key this fills bytes 8 to 11, and the record number then takes 10 to 13.
        if (key_len_ > 8) put_be32(dst + 8, lo);
      } else {
        for (size_t j = 0; j < key_len_; ++j) dst[j] = static_cast<char>(hi >> (8 * (7 - j)));
      }
      put_recno(dst + key_len_, static_cast<uint32_t>(v));
    }
    return;
  }
  for (uint64_t i = first; i < first + count; ++i, dst += es) {
    const uint32_t at = order_[i];
    std::memcpy(dst, flat_.data() + static_cast<size_t>(at) * key_len_, key_len_);
    // Positions count from 0, record numbers from 1.
    put_recno(dst + key_len_, at + 1);
  }
}

}  // namespace cw::data
