#pragma once
// A table of the data engine as the table browser walks it: in index order,
// one row text per record from a function of the current record.
#include <functional>
#include <string>

#include "data/table.h"
#include "ui/browse.h"

namespace cw::maint {

using RowFunction = std::function<std::string(const data::Table&)>;

// Throws cw::FatalError (reported on row 0) when the table cannot be read:
// the browser has no other way to report a failure.
class TableCursor final : public ui::BrowseCursor {
 public:
  TableCursor(data::Table& table, RowFunction row, std::string proc_name)
      : table_(table), row_(std::move(row)), proc_(std::move(proc_name)) {}

  void go_top() override;
  void go_bottom() override;
  long skip(long n) override;
  bool eof() const override { return table_.eof(); }
  uint32_t recno() const override { return table_.recno(); }
  void go_to(uint32_t recno) override;
  std::string row() override { return row_(table_); }

 private:
  void check(const data::Status& st) const;
  data::Table& table_;
  RowFunction row_;
  std::string proc_;
};

}  // namespace cw::maint
