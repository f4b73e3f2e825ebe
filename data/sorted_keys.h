#pragma once
// The entries of an index about to be built from its table: each record's
// key with its record number, sorted by key and then record number, in
// little more memory than the entries' own bytes. Keys of up to 12 bytes are
// packed with their record number into one 16-byte number, so sorting
// compares numbers; longer keys are kept once, in record order, and sorted
// by reference.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cw::data {

class SortedKeys {
 public:
  // `key_len` bytes per key (1..240); room for `records` keys.
  SortedKeys(size_t key_len, uint32_t records);

  // The key of the next record (record number size() + 1); exactly key_len bytes.
  void add(std::string_view key) { add(key.data()); }
  void add(const char* key);
  uint64_t size() const;
  size_t key_length() const { return key_len_; }
  // Orders the keys; call once, after the last add.
  void sort();
  // Entry i in order, as an index leaf entry: the key, then the record
  // number (4 bytes, little-endian).
  void put(uint64_t i, char* dst) const;
  // Entries first .. first + count - 1 in order, one after another at dst.
  void put_run(uint64_t first, uint64_t count, char* dst) const;

 private:
  static constexpr size_t kPackedKeyLen = 12;
  size_t key_len_;
  std::vector<unsigned __int128> packed_;  // key bytes high, record number in the low 32 bits
  std::string flat_;                       // longer keys, in record order
  std::vector<uint32_t> order_;            // positions in flat_, sorted
};

}  // namespace cw::data
