#include "data/sorted_keys.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace cw::data {

namespace {

void put_recno(char* dst, uint32_t v) {
  for (int i = 0; i < 4; ++i) dst[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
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

void SortedKeys::add(std::string_view key) {
  const uint32_t recno = static_cast<uint32_t>(size() + 1);
  if (key_len_ > kPackedKeyLen) {
    flat_.append(key.data(), key_len_);
    return;
  }
  unsigned __int128 v = 0;
  for (size_t j = 0; j < kPackedKeyLen; ++j) v = (v << 8) | (j < key_len_ ? static_cast<unsigned char>(key[j]) : 0u);
  packed_.push_back((v << 32) | recno);
}

void SortedKeys::sort() {
  if (key_len_ <= kPackedKeyLen) {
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

void SortedKeys::put(uint64_t i, char* dst) const {
  if (key_len_ <= kPackedKeyLen) {
    const unsigned __int128 v = packed_[i];
    for (size_t j = 0; j < key_len_; ++j) {
      dst[j] = static_cast<char>(static_cast<unsigned>(v >> (32 + 8 * (kPackedKeyLen - 1 - j))) & 0xFF);
    }
    put_recno(dst + key_len_, static_cast<uint32_t>(v));
    return;
  }
  const uint32_t at = order_[i];
  std::memcpy(dst, flat_.data() + static_cast<size_t>(at) * key_len_, key_len_);
  put_recno(dst + key_len_, at + 1);
}

}  // namespace cw::data
