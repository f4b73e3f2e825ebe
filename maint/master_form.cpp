#include "maint/master_form.h"

#include "base/text.h"
#include "ui/dialogs.h"

namespace cw::maint {

namespace {
// The widest message the error pop-up shows inside the screen.
constexpr size_t kMaxMessage = 72;
}  // namespace

int read_until_saved_or_left(ModuleEnv& env, const std::function<void(ui::Entry&)>& place) {
  int xkey = 0;
  while (xkey != ui::key::kCtrlW && xkey != ui::key::kEsc) {
    ui::Entry entry(env.console, env.entry);
    place(entry);
    ui::set_cursor_lines(env.screen(), 6, 7);
    xkey = entry.read();
  }
  ui::set_cursor_lines(env.screen(), 32, 0);
  return xkey;
}

void report_failure(ModuleEnv& env, const data::Status& st) {
  std::string message = st.message();
  if (message.size() > kMaxMessage) message = message.substr(0, kMaxMessage);
  ui::show_error(env.console, message, ui::PopupColors::both(env.colors.errcolor));
}

data::Status check_still_on_disk(ModuleEnv& env, const data::Table& table) {
  if (env.data.location().fs().exists(table.path())) return data::Status::Ok();
  return data::Status::NotFound(table.name() + ".dbf was removed: the change is not on disk");
}

bool write_form_record(ModuleEnv& env, data::Table& table, bool adding, const data::RecordDraft& draft) {
  if (!adding && table.eof()) return true;
  const uint32_t before = table.record_count();
  data::Status st = adding ? table.append_copy(draft.record()) : table.replace_from(draft.record());
  if (st.ok()) st = check_still_on_disk(env, table);
  // The commit point: the saved form is on disk before the screen returns.
  if (st.ok()) st = env.data.commit();
  if (st.ok()) return true;
  // All or nothing: a new record whose save failed is taken back, so that
  // no later commit writes it (and the browse shows the table as it was).
  if (adding) table.take_back_appends(before);
  report_failure(env, st);
  return false;
}

bool save_form(ModuleEnv& env, data::Table& table, bool adding,
               const std::function<data::Status(data::RecordDraft&)>& fill, const std::function<data::Status()>& prepare,
               const std::function<void()>& undo) {
  if (!adding && table.eof()) return false;
  data::RecordDraft draft = adding ? data::RecordDraft::blank(table.layout(), table.name())
                                   : data::RecordDraft(table.layout(), table.record().bytes(), table.name());
  data::Status st = fill(draft);
  if (st.ok() && prepare) {
    st = prepare();
    if (!st.ok() && undo) undo();
  }
  if (!st.ok()) {
    report_failure(env, st);
    return false;
  }
  if (write_form_record(env, table, adding, draft)) return true;
  if (undo) undo();
  return false;
}

data::Status pack_or_take_back(data::Table& t, data::Status st, const std::vector<uint32_t>& marked) {
  if (st.ok()) st = t.pack();
  if (st.ok()) return st;
  for (const uint32_t recno : marked) {
    data::Status back = t.go_to(recno);
    if (back.ok() && !t.eof() && t.deleted()) back = t.recall();
    if (!back.ok()) break;
  }
  return st;
}

}  // namespace cw::maint
