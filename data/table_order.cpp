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

Status IndexOrder::edge(bool first, uint32_t* recno) {
  *recno = 0;
  CW_RETURN_IF_ERROR(first ? index_.first() : index_.last());
  *recno = index_.recno();  // 0 off the entries
  return Status::Ok();
}

Status IndexOrder::step(bool ahead, uint32_t, uint32_t* recno) {
  *recno = 0;
  CW_RETURN_IF_ERROR(ahead ? index_.next() : index_.prev());
  *recno = index_.recno();  // 0 off the entries
  return Status::Ok();
}

}  // namespace cw::data
