/*
 * Passes the browser's moves straight to the table and hands each returned status to the
 * fatal-error check under the procedure name given at construction.
 */
#include "maint/table_cursor.h"

#include "base/errors.h"

namespace cw::maint {

void TableCursor::check(const data::Status& st) const {
  data::fatal_unless_ok(st, proc_);
}

void TableCursor::go_top() { check(table_.go_top()); }
void TableCursor::go_bottom() { check(table_.go_bottom()); }

long TableCursor::skip(long n) {
  long moved = 0;
  check(table_.skip_rows(n, &moved));
  return moved;
}

void TableCursor::go_to(uint32_t recno) { check(table_.go_to(recno)); }

}  // namespace cw::maint
