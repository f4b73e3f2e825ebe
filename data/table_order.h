#pragma once
// The two orders a table's pointer moves in, as cursors over record
// numbers: record order, and the key order of its attached index (equal
// keys by record number). Table::skip and the moves to either end ask the
// cursor of the table's current order for the next record and load it;
// record number 0 means there is none (past the end, or before the first).
//
// The index-order cursor stands on the entry of the record it last gave;
// a step starts from there. The record-order cursor keeps nothing: a step
// starts from the record it is given.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/ntx_index.h"
#include "data/status.h"

namespace cw::data {

class TableOrder {
 public:
  virtual ~TableOrder() = default;
  // The first (or last) record; 0 when there is none.
  virtual Status edge(bool first, uint32_t* recno) = 0;
  // The record after (ahead) or before `from`, the current record; 0 when
  // there is none.
  virtual Status step(bool ahead, uint32_t from, uint32_t* recno) = 0;
  // Up to `max` records after `from` (the current record), as that many
  // steps ahead would give them: their numbers appended to `recnos` and,
  // in an index order, their keys to `keys` (the index's key length each).
  // The cursor then stands on the last one given.
  virtual Status ahead(uint32_t from, size_t max, std::vector<uint32_t>* recnos, std::string* keys) = 0;
};

class RecordOrder final : public TableOrder {
 public:
  explicit RecordOrder(uint32_t records) : records_(records) {}
  Status edge(bool first, uint32_t* recno) override;
  Status step(bool ahead, uint32_t from, uint32_t* recno) override;
  Status ahead(uint32_t from, size_t max, std::vector<uint32_t>* recnos, std::string* keys) override;

 private:
  uint32_t records_;
};

// Errors of the index file are returned as the index gives them.
class IndexOrder final : public TableOrder {
 public:
  explicit IndexOrder(NtxIndex& index) : index_(index) {}
  Status edge(bool first, uint32_t* recno) override;
  Status step(bool ahead, uint32_t from, uint32_t* recno) override;
  Status ahead(uint32_t from, size_t max, std::vector<uint32_t>* recnos, std::string* keys) override;

 private:
  NtxIndex& index_;
};

}  // namespace cw::data
