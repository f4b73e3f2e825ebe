#pragma once
// A cache of at most `capacity` values by number, dropping the one used
// longest ago when a new one would not fit. The index keeps its checked pages
// in one (data/ntx_page_cache.h): a page goes in only after it was read and
// checked, and is replaced or dropped whenever the page is written or freed,
// so a page found here is always what the file holds. The table file keeps
// the records seeks found in one the same way (data/dbf_file.cpp).
#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <utility>

namespace cw::data {

template <typename Value>
class BoundedCache {
 public:
  explicit BoundedCache(size_t capacity) : capacity_(capacity) {}

  // The value kept for `key`, now the most recently used; null when none.
  // Valid until the next put, drop or clear.
  const Value* find(uint64_t key) {
    auto it = where_.find(key);
    if (it == where_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return &it->second->second;
  }

  // Keeps `value` for `key` (replacing what was kept), dropping the least
  // recently used value when the cache is full.
  void put(uint64_t key, Value value) {
    if (capacity_ == 0) return;
    auto it = where_.find(key);
    if (it != where_.end()) {
      it->second->second = std::move(value);
      order_.splice(order_.begin(), order_, it->second);
      return;
    }
    if (where_.size() >= capacity_) {
      where_.erase(order_.back().first);
      order_.pop_back();
    }
    order_.emplace_front(key, std::move(value));
    where_[key] = order_.begin();
  }

  void drop(uint64_t key) {
    auto it = where_.find(key);
    if (it == where_.end()) return;
    order_.erase(it->second);
    where_.erase(it);
  }

  void clear() {
    where_.clear();
    order_.clear();
  }

  size_t size() const { return where_.size(); }
  size_t capacity() const { return capacity_; }

 private:
  using Order = std::list<std::pair<uint64_t, Value>>;
  size_t capacity_;
  Order order_;  // most recently used first
  std::unordered_map<uint64_t, typename Order::iterator> where_;
};

}  // namespace cw::data
