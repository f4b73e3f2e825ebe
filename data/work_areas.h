#pragma once
// The numbered work areas in which the program keeps its open tables, and
// the table services that act on the selected one (open, close, attach and
// build an index, create from a template, append from another table).
// Areas 1-6 are the program's; creating from a template and appending from
// another table open their second table in a scratch area of their own
// that no caller sees.
//
// Moving, reading and changing records is done on the area's Table
// (current() or area(n)); see data/table.h.
//
// A table file is open in at most one area at a time: opening a file that
// another area holds is refused (Status::Invalid), as dBASE refused it with
// "File is already open". Two handles writing one file would each keep their
// own record count and index pages and overwrite each other's records.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "data/data_location.h"
#include "data/open_error.h"
#include "data/record.h"
#include "data/status.h"
#include "data/table.h"
#include "data/table_layout.h"

namespace cw::data {

// The layout that the structure table `tmpl` describes, as create_from_template
// reads it (below). Status::Invalid names the first record that makes no valid
// field.
Status layout_from_template(Table& tmpl, TableLayout* out);

class WorkAreas {
 public:
  static constexpr int kAreaCount = 6;

  // `open_errors` may be null (failures are returned without a prompt).
  // `known_keys` names the key expression of each index the application
  // builds (TableEnv::known_key_expression); the engine knows none itself.
  WorkAreas(DataLocation& location, const Clock& clock, OpenErrorHandler* open_errors = nullptr,
            KnownKeyExpression known_keys = {});
  ~WorkAreas();
  WorkAreas(const WorkAreas&) = delete;
  WorkAreas& operator=(const WorkAreas&) = delete;

  void set_open_error_handler(OpenErrorHandler* handler) { env_.open_errors = handler; }
  DataLocation& location() const { return *env_.location; }
  const TableEnv& env() const { return env_; }

  // Area 1-6; Status::Invalid for any other number. Area 1 at start.
  Status select(int area);
  int selected() const { return selected_; }
  // The table open in the selected area, or in area n; null when none.
  Table* current() { return areas_[static_cast<size_t>(selected_ - 1)].get(); }
  Table* area(int n);

  // Opens NAME.dbf (data/table.h) in the selected area, closing what the
  // area held; with an index name, attaches NAME.ntx too (when that fails,
  // the area is left closed).
  Status use(std::string_view table_name);
  Status use(std::string_view table_name, std::string_view index_name);
  Status close();
  // Closes every area; returns the first failure, closing the rest anyway.
  Status close_all();

  // The commit point of the data: commits the table (and index) of every
  // area (Table::commit). Module code calls it at the end of each change the
  // user confirmed (a saved form, a deleted record with its pack, an
  // appended line, a block delete, a copy between estimates), before the
  // screen returns. Returns the first failure, committing the rest anyway.
  Status commit();
  Status set_index(std::string_view index_name);
  Status index_on(std::string_view key_expr, std::string_view index_name);

  // Creates NAME.dbf with `layout` and no records in the selected area,
  // replacing an existing file; `index_to_follow` as for Table::create.
  Status create_table(std::string_view name, const TableLayout& layout, bool index_to_follow = false);

  // Creates NAME.dbf from the records of the structure table `template_name`
  // (fields FIELD_NAME, FIELD_TYPE, FIELD_LEN, FIELD_DEC; one field per
  // record, in record order): the name is taken up to its first blank, the
  // type letter read in either case, a D field is 8 wide whatever FIELD_LEN
  // says. The new table is empty and open in the selected area; an existing
  // file is replaced. A template record that makes no valid field is
  // Status::Invalid naming the record.
  Status create_from_template(std::string_view new_name, std::string_view template_name = "SAMPLE",
                              bool index_to_follow = false);

  // Appends to the selected area's table one record for each record of
  // SOURCE.dbf, in record order, that `condition` accepts (all when empty),
  // copying the fields of the same name (Table::append_copy). Records marked
  // deleted in the source are passed over. When the source is the table
  // itself, only the records present when the call began are read, so the
  // copy ends. The pointer stands on the last record appended. When an
  // append fails, those made by this call are taken back
  // (Table::take_back_appends) and the failure returned.
  Status append_from(std::string_view source_name, const std::function<bool(const Record&)>& condition = {});

  // Opens NAME.dbf in a scratch area of the caller's own (reports that walk
  // a table without disturbing the areas, the structure template).
  Status open_scratch(std::string_view name, bool read_only, std::unique_ptr<Table>* out);

 private:
  Status require_current(Table** out);
  // Status::Invalid when the file at `path` is open in an area other than
  // the selected one.
  Status check_not_open_elsewhere(std::string_view name);

  TableEnv env_;
  std::array<std::unique_ptr<Table>, kAreaCount> areas_;
  int selected_ = 1;
};

}  // namespace cw::data
