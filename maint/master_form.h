#pragma once
// What the master-data forms share: what the browse driver hands a form
// (add or edit, the highlighted row, the new estimate's number), the entry
// loop that runs until the user saves or leaves, and the one-step write of
// the form's values with its error report.
#include <functional>
#include <string>
#include <vector>

#include "data/record.h"
#include "data/table.h"
#include "maint/module_env.h"
#include "ui/entry.h"

namespace cw::maint {

// MODE, CUR_ROW and NEWEST of the driver.
struct FormCall {
  bool adding = false;              // MODE "A"; false is "E"
  int cur_row = 0;                  // CUR_ROW: screen row of the highlighted record
  std::string new_estimate_number;  // NEWEST: the accepted number of a new estimate
};

// The form's entry loop: queues the entries with `place`, shows the
// cursor (scan lines 6-7) and reads them, again and again with the values
// typed so far, until the reading ends with Ctrl-W or Esc; then hides the
// cursor and returns that key (XKEY).
int read_until_saved_or_left(ModuleEnv& env, const std::function<void(ui::Entry&)>& place);

// The error pop-up of a change that could not be written (or of a table
// the module cannot work on).
void report_failure(ModuleEnv& env, const data::Status& st);

// After a write to `table`: a failure when its file is no longer in the
// data location (taken away while it was open). The open file still took
// the write, but no one will read it again, so the change is not kept.
data::Status check_still_on_disk(ModuleEnv& env, const data::Table& table);

// Writes the values of `draft` in one step: appended as a new record when
// adding, otherwise over the current record. Editing where there is no
// record (an empty table) writes nothing. A failure shows the error pop-up
// and leaves the stored record as it was; returns false then (also when the
// table's file was taken away, see check_still_on_disk).
bool write_form_record(ModuleEnv& env, data::Table& table, bool adding, const data::RecordDraft& draft);

// The save of a master form after Ctrl-W, the same for every form: the
// form's values go into a draft of the record by `fill` (a blank record
// when adding, a copy of the current one when editing), then `prepare`
// runs, if given (what must exist before the record does), then the draft
// is written in one step (write_form_record). A failure of `fill` or
// `prepare` shows the error pop-up and writes nothing; `undo` (if given)
// takes back what `prepare` made when `prepare` or the write fails. Editing
// where there is no record saves nothing. True when the record was written.
bool save_form(ModuleEnv& env, data::Table& table, bool adding,
               const std::function<data::Status(data::RecordDraft&)>& fill,
               const std::function<data::Status()>& prepare = {}, const std::function<void()>& undo = {});

// Packs `table` after the records `marked` were marked for deletion
// (`marking` tells how the marking went). When the marking or the pack
// fails, the marks still in the file are taken back, so the table holds
// what it held before: a record left marked would still be shown, and the
// next pack that succeeds would take it away unasked. Each record is read
// afresh before its mark is taken back, since a pack that failed after
// rewriting the table has moved the others up. Returns the first failure.
data::Status pack_or_take_back(data::Table& table, data::Status marking, const std::vector<uint32_t>& marked);

}  // namespace cw::maint
