/*
 * Finds the next record number for a table's pointer, by arithmetic on the record count in one
 * order and by moving the index's own cursor in the other.
 */
#include "data/table_order.h"

namespace cw::data {

Status RecordOrder::edge(bool first, uint32_t* recno) {
  *recno = records_ == 0 ? 0 : (first ? 1 : records_);
  return Status::Ok();
}

Status RecordOrder::step(bool ahead, uint32_t from, uint32_t* recno) {
  if (ahead) {
    *recno = from < records_ ? from + 1 : 0;
  } else {
    *recno = from > 1 ? from - 1 : 0;
  }
  return Status::Ok();
}

Status RecordOrder::ahead(uint32_t from, size_t max, std::vector<uint32_t>* recnos, std::string*) {
  // The 64-bit counter cannot wrap at the largest 32-bit record number; from 3 of 5 records, a max
  // of 10 gives 4 and 5.
  for (uint64_t r = static_cast<uint64_t>(from) + 1; r <= records_ && max > 0; ++r, --max) {
    recnos->push_back(static_cast<uint32_t>(r));
  }
  return Status::Ok();
}

Status IndexOrder::edge(bool first, uint32_t* recno) {
  *recno = 0;
  CW_RETURN_IF_ERROR(first ? index_.first() : index_.last());
  *recno = index_.recno();  // 0 off the entries
  return Status::Ok();
}

// The given record number is ignored, so the index cursor must already stand on the current
// record's entry.
Status IndexOrder::step(bool ahead, uint32_t, uint32_t* recno) {
  *recno = 0;
  CW_RETURN_IF_ERROR(ahead ? index_.next() : index_.prev());
  *recno = index_.recno();  // 0 off the entries
  return Status::Ok();
}

Status IndexOrder::ahead(uint32_t, size_t max, std::vector<uint32_t>* recnos, std::string* keys) {
  return index_.next_entries(max, recnos, keys);
}

}  // namespace cw::data
