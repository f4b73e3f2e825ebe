#pragma once
// Record cursors for browser tests and benchmarks.
//   MemoryCursor    a small table kept sorted by key, which tests can change
//                   the way actions do (append, change a key, delete)
//   CountingCursor  any number of records made up on demand, which counts
//                   the records the browser reads and how far it skips
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ui/browse.h"

namespace cw::testing {

class MemoryCursor final : public ui::BrowseCursor {
 public:
  struct Record {
    std::string key;
    uint32_t recno;
  };

  // Record numbers follow the order given; the browse order is by key
  // (records with equal keys in record-number order).
  explicit MemoryCursor(const std::vector<std::string>& keys) {
    for (const auto& k : keys) records_.push_back({k, next_recno_++});
    sort();
    go_top();
  }

  void go_top() override { pos_ = 0; }
  void go_bottom() override { pos_ = records_.empty() ? 0 : records_.size() - 1; }
  long skip(long n) override {
    if (records_.empty()) return 0;
    if (eof()) pos_ = records_.size() - 1;
    const long from = static_cast<long>(pos_);
    const long to = std::clamp(from + n, 0L, static_cast<long>(records_.size()) - 1);
    pos_ = static_cast<size_t>(to);
    return to - from;
  }
  bool eof() const override { return pos_ >= records_.size(); }
  uint32_t recno() const override { return eof() ? next_recno_ : records_[pos_].recno; }
  void go_to(uint32_t recno) override {
    pos_ = records_.size();
    for (size_t i = 0; i < records_.size(); ++i)
      if (records_[i].recno == recno) pos_ = i;
  }
  std::string row() override {
    ++rows_read;
    return eof() ? std::string() : records_[pos_].key;
  }

  // What actions do to a table.
  void append(const std::string& key) {
    const uint32_t r = next_recno_++;
    records_.push_back({key, r});
    sort();
    go_to(r);
  }
  void set_key(const std::string& key) {
    const uint32_t r = recno();
    records_[pos_].key = key;
    sort();
    go_to(r);
  }
  // Deletes the current record and packs: the table is left at its first record.
  void erase_current() {
    records_.erase(records_.begin() + static_cast<long>(pos_));
    go_top();
  }
  void go_eof() { pos_ = records_.size(); }
  void go_key(const std::string& key) {
    for (size_t i = 0; i < records_.size(); ++i)
      if (records_[i].key == key) {
        pos_ = i;
        return;
      }
    go_eof();
  }
  std::string current_key() const { return eof() ? std::string("<eof>") : records_[pos_].key; }

  size_t rows_read = 0;

 private:
  void sort() {
    std::stable_sort(records_.begin(), records_.end(),
                     [](const Record& a, const Record& b) { return a.key < b.key; });
  }
  std::vector<Record> records_;
  size_t pos_ = 0;
  uint32_t next_recno_ = 1;
};

// Records 1..count whose row is "RECORD 0000001"; record numbers are the
// positions, so nothing is stored.
class CountingCursor final : public ui::BrowseCursor {
 public:
  explicit CountingCursor(uint32_t count) : count_(count) {}
  void go_top() override { pos_ = 1; }
  void go_bottom() override { pos_ = count_; }
  long skip(long n) override {
    if (count_ == 0) return 0;
    if (eof()) pos_ = count_;
    const long from = pos_;
    const long to = std::clamp(from + n, 1L, static_cast<long>(count_));
    pos_ = static_cast<uint32_t>(to);
    skipped += static_cast<size_t>(to > from ? to - from : from - to);
    return to - from;
  }
  bool eof() const override { return pos_ < 1 || pos_ > count_; }
  uint32_t recno() const override { return pos_; }
  void go_to(uint32_t recno) override { pos_ = recno; }
  std::string row() override {
    ++rows_read;
    char buf[32];
    std::snprintf(buf, sizeof buf, "RECORD %07u", pos_);
    return buf;
  }

  size_t rows_read = 0;
  size_t skipped = 0;

 private:
  uint32_t count_;
  uint32_t pos_ = 1;
};

}  // namespace cw::testing
