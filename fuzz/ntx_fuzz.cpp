// Fuzz target for the key index reader: the input's first byte is a flags
// byte (fuzz_support.h), the rest an index file. The file is opened through
// NtxIndex::open and walked first to end and last to start, searched for
// keys it holds and keys it cannot hold, and checked with check_integrity.
// Any Status is an acceptable answer; a crash, a sanitizer report or a walk
// that visits more entries than the file can hold is a fault.
//
// An index that passes check_integrity is a good tree, so for it the
// walks must agree with its entry count and order, and changes made to it
// must leave it good.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/memory_file_system.h"
#include "data/ntx_index.h"
#include "fuzz/fuzz_support.h"

using cw::data::IndexEntry;
using cw::data::MemoryFileSystem;
using cw::data::NtxIndex;
using cw::data::Status;

namespace {

constexpr const char* kPath = "I.ntx";
// change() removes every second of the first kRemoved entries walked.
constexpr size_t kRemoved = 24;

// More entries than this cannot be in a file of `bytes` bytes, so a walk
// that goes on past it is stepping over the same entries again.
uint64_t most_entries(uint64_t bytes, int key_len) {
  uint64_t leaf_cap = (cw::fuzz::kNtxPageSize - 12) / static_cast<uint64_t>(key_len + 4);
  return (bytes / cw::fuzz::kNtxPageSize) * leaf_cap + 1;
}

bool before(const IndexEntry& a, const IndexEntry& b) {
  int c = a.key.compare(b.key);
  return c != 0 ? c < 0 : a.recno < b.recno;
}

// Walks first to end; returns false when a cursor call failed.
bool walk_forward(NtxIndex& idx, uint64_t limit, std::vector<IndexEntry>* seen) {
  seen->clear();
  if (!idx.first().ok()) return false;
  while (!idx.eof()) {
    CW_FUZZ_CHECK(idx.key().size() == static_cast<size_t>(idx.key_len()));
    seen->push_back({idx.key(), idx.recno()});
    CW_FUZZ_CHECK(seen->size() <= limit);
    if (!idx.next().ok()) return false;
  }
  return true;
}

bool walk_backward(NtxIndex& idx, uint64_t limit, std::vector<IndexEntry>* seen) {
  seen->clear();
  if (!idx.last().ok()) return false;
  while (!idx.eof() && !idx.bof()) {
    CW_FUZZ_CHECK(idx.key().size() == static_cast<size_t>(idx.key_len()));
    seen->push_back({idx.key(), idx.recno()});
    CW_FUZZ_CHECK(seen->size() <= limit);
    if (!idx.prev().ok()) return false;
  }
  return true;
}

// A few steps either way from wherever the cursor stands.
void wander(NtxIndex& idx) {
  for (int i = 0; i < 3; ++i) (void)idx.next();
  for (int i = 0; i < 5; ++i) (void)idx.prev();
}

void search(NtxIndex& idx, const std::vector<IndexEntry>& keys) {
  const size_t kl = static_cast<size_t>(idx.key_len());
  std::vector<std::string> prefixes = {"", std::string(1, '\0'), std::string(kl + 3, '\xFF'),
                                       "A" + std::string(kl + 5, ' '), std::string(kl, ' ')};
  // Keys the file holds: the first, the last and a few between.
  for (size_t i = 0; i < keys.size(); i += 1 + keys.size() / 6) {
    prefixes.push_back(keys[i].key);
    prefixes.push_back(keys[i].key.substr(0, (kl + 1) / 2));
    prefixes.push_back(keys[i].key + "Z");
    bool was_ok = idx.position(keys[i].key, keys[i].recno).ok();
    if (was_ok) {
      CW_FUZZ_CHECK(idx.key() == keys[i].key && idx.recno() == keys[i].recno);
      wander(idx);
    }
    (void)idx.position(keys[i].key, keys[i].recno + 1);
  }
  if (!keys.empty()) prefixes.push_back(keys.back().key);
  for (const std::string& p : prefixes) {
    bool found = false;
    if (!idx.seek(p, &found).ok()) continue;
    if (found) CW_FUZZ_CHECK(!idx.eof() && idx.key().compare(0, std::min(p.size(), kl), p, 0, std::min(p.size(), kl)) == 0);
    wander(idx);
  }
}

// Inserts and removes a few entries; for a good tree every change that
// succeeds must leave it good.
void change(NtxIndex& idx, const std::vector<IndexEntry>& keys, bool good, const uint8_t* data, size_t size) {
  const size_t kl = static_cast<size_t>(idx.key_len());
  std::vector<IndexEntry> added;
  for (size_t i = 0; i < 16; ++i) {
    std::string key(kl, ' ');
    for (size_t k = 0; k < kl && size > 0; ++k) key[k] = static_cast<char>(data[(i * 7 + k) % size]);
    if (i % 3 == 0 && !keys.empty()) key = keys[i % keys.size()].key;
    uint32_t recno = 1000000u + static_cast<uint32_t>(i);
    Status st = idx.insert(key, recno);
    if (st.ok()) added.push_back({key, recno});
    if (good && st.ok()) CW_FUZZ_CHECK(idx.check_integrity().ok());
  }
  for (size_t i = 0; i < keys.size() && i < kRemoved; i += 2) {
    Status st = idx.remove(keys[i].key, keys[i].recno);
    if (good) CW_FUZZ_CHECK(st.ok() && idx.check_integrity().ok());
  }
  for (const IndexEntry& e : added) {
    Status st = idx.remove(e.key, e.recno);
    if (good) CW_FUZZ_CHECK(st.ok() && idx.check_integrity().ok());
  }
  (void)idx.set_table_records(static_cast<uint32_t>(keys.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if (flags & cw::fuzz::kFixChecksums) cw::fuzz::fix_ntx_checksums(&bytes);

  MemoryFileSystem fs;
  fs.set_contents(kPath, bytes);
  std::unique_ptr<NtxIndex> idx;
  if (!NtxIndex::open(fs, kPath, &idx).ok()) return 0;
  CW_FUZZ_CHECK(idx->key_len() >= 1 && idx->key_len() <= 240);
  const uint64_t limit = most_entries(bytes.size(), idx->key_len());

  std::vector<IndexEntry> forward, backward;
  bool forward_ok = walk_forward(*idx, limit, &forward);
  bool backward_ok = walk_backward(*idx, limit, &backward);
  search(*idx, forward);
  const bool good = idx->check_integrity().ok();
  if (good) {
    // A good tree reads the same both ways, in order, all of its entries.
    CW_FUZZ_CHECK(forward_ok && backward_ok);
    CW_FUZZ_CHECK(forward.size() == idx->entry_count() && backward.size() == forward.size());
    for (size_t i = 0; i < forward.size(); ++i) {
      const IndexEntry& b = backward[backward.size() - 1 - i];
      CW_FUZZ_CHECK(forward[i].key == b.key && forward[i].recno == b.recno);
      if (i > 0) CW_FUZZ_CHECK(before(forward[i - 1], forward[i]));
    }
  }

  if (flags & cw::fuzz::kMakeChanges) {
    change(*idx, forward, good, data, size);
    std::vector<IndexEntry> again;
    (void)walk_forward(*idx, most_entries(fs.contents(kPath).size() + 64 * 1024, idx->key_len()), &again);
    // Closing syncs and clears the changing flag; the file must open again,
    // and a tree that was good must still be.
    idx.reset();
    if (good) {
      CW_FUZZ_CHECK(NtxIndex::open(fs, kPath, &idx).ok());
      CW_FUZZ_CHECK(idx->check_integrity().ok());
      CW_FUZZ_CHECK(idx->entry_count() == forward.size() - (std::min(forward.size(), kRemoved) + 1) / 2);
    }
  }
  return 0;
}
