/*
 * Keeps one owning slot per numbered area and sends the table services to the slot that select()
 * chose. Opening and creating share one order: empty the selected slot, check the other areas, let
 * Table do the file work, and only then move the finished handle in, so a failure on the way
 * leaves the area empty. Second tables, such as a template or an append source, live in local
 * handles that never enter a slot. Failures come back as Status; close_all() and commit() keep the
 * first one and still visit the remaining slots.
 */
#include "data/work_areas.h"

#include <cctype>
#include <optional>
#include <utility>

#include "data/file_name.h"

namespace cw::data {

WorkAreas::WorkAreas(DataLocation& location, const Clock& clock, OpenErrorHandler* open_errors,
                     KnownKeyExpression known_keys) {
  // env_ holds addresses, not copies: the location, the clock and the handler must outlive this
  // object.
  env_.location = &location;
  env_.clock = &clock;
  env_.open_errors = open_errors;
  env_.known_key_expression = std::move(known_keys);
}

// A destructor cannot return a Status, so a caller who needs to know whether closing failed must
// call close_all() first.
WorkAreas::~WorkAreas() { (void)close_all(); }

Status WorkAreas::select(int area) {
  if (area < 1 || area > kAreaCount) return Status::Invalid("no work area " + std::to_string(area));
  selected_ = area;
  return Status::Ok();
}

// Areas count from 1 and slots from 0, so area 6 is slot 5. Null can mean an empty area or a
// number out of range.
Table* WorkAreas::area(int n) {
  if (n < 1 || n > kAreaCount) return nullptr;
  return areas_[static_cast<size_t>(n - 1)].get();
}

Status WorkAreas::require_current(Table** out) {
  *out = current();
  if (*out == nullptr) return Status::Invalid("database required: no table open in work area " + std::to_string(selected_));
  return Status::Ok();
}

// Compares resolved paths, not names. A file that does not resolve or does not exist passes, and
// the open or create that follows deals with it.
Status WorkAreas::check_not_open_elsewhere(std::string_view name) {
  std::string clean;
  CW_RETURN_IF_ERROR(check_base_name(name, &clean));
  std::string path;
  bool exists = false;
  if (!location().resolve(Drive::kDefault, clean + ".dbf", &path, &exists).ok() || !exists) return Status::Ok();
  for (int n = 1; n <= kAreaCount; ++n) {
    // The selected area is passed over because use() and create_table() have already closed it.
    if (n == selected_) continue;
    Table* t = area(n);
    if (t && t->path() == path) {
      return Status::Invalid(clean + ".dbf is already open in work area " + std::to_string(n));
    }
  }
  return Status::Ok();
}

// Closing first allows the same file to be reopened in its own area. The former table is not
// brought back when the new one fails to open.
Status WorkAreas::use(std::string_view table_name) {
  CW_RETURN_IF_ERROR(close());
  CW_RETURN_IF_ERROR(check_not_open_elsewhere(table_name));
  std::unique_ptr<Table> t;
  CW_RETURN_IF_ERROR(Table::open(env_, table_name, false, &t));
  areas_[static_cast<size_t>(selected_ - 1)] = std::move(t);
  return Status::Ok();
}

Status WorkAreas::use(std::string_view table_name, std::string_view index_name) {
  CW_RETURN_IF_ERROR(use(table_name));
  Status st = current()->attach_index(index_name);
  // A table without the index it was asked with would let changes pass the
  // index by; the area is left closed instead.
  if (!st.ok()) (void)close();
  // The caller gets the reason the index failed; the status of the close above is dropped.
  return st;
}

Status WorkAreas::close() {
  auto& slot = areas_[static_cast<size_t>(selected_ - 1)];
  if (!slot) return Status::Ok();
  Status st = slot->close();
  // The slot is emptied even when closing reported a failure, so the area can be used again.
  slot.reset();
  return st;
}

// The selected number does not change, so a later use() opens in the same area as before.
Status WorkAreas::close_all() {
  Status first;
  for (auto& slot : areas_) {
    if (!slot) continue;
    Status st = slot->close();
    slot.reset();
    if (first.ok() && !st.ok()) first = st;
  }
  return first;
}

Status WorkAreas::commit() {
  Status first;
  for (auto& slot : areas_) {
    if (!slot) continue;
    Status st = slot->commit();
    if (first.ok() && !st.ok()) first = st;
  }
  return first;
}

Status WorkAreas::set_index(std::string_view index_name) {
  Table* t = nullptr;
  CW_RETURN_IF_ERROR(require_current(&t));
  return t->attach_index(index_name);
}

Status WorkAreas::index_on(std::string_view key_expr, std::string_view index_name) {
  Table* t = nullptr;
  CW_RETURN_IF_ERROR(require_current(&t));
  return t->build_index(key_expr, index_name);
}

Status WorkAreas::create_table(std::string_view name, const TableLayout& layout, bool index_to_follow) {
  // Releases the area's own handle before the file is replaced, since both may be the same file.
  CW_RETURN_IF_ERROR(close());
  CW_RETURN_IF_ERROR(check_not_open_elsewhere(name));
  std::unique_ptr<Table> t;
  CW_RETURN_IF_ERROR(Table::create(env_, name, layout, &t, index_to_follow));
  areas_[static_cast<size_t>(selected_ - 1)] = std::move(t);
  return Status::Ok();
}

Status WorkAreas::open_scratch(std::string_view name, bool read_only, std::unique_ptr<Table>* out) {
  // A table open in an area counts its appended records in its header only
  // from its commit point on: commit it first, so this second handle sees
  // them too.
  std::string clean, path;
  bool exists = false;
  // When the name or path does not resolve there is nothing to commit, and Table::open below
  // reports the failure. The loop covers the selected area too.
  if (check_base_name(name, &clean).ok() && location().resolve(Drive::kDefault, clean + ".dbf", &path, &exists).ok() &&
      exists) {
    for (auto& slot : areas_) {
      if (slot && slot->path() == path) CW_RETURN_IF_ERROR(slot->commit());
    }
  }
  return Table::open(env_, name, read_only, out);
}

namespace {

// "QTY   " gives "QTY". Without a blank, find() returns npos and substr() takes the whole text; a
// leading blank gives an empty name.
std::string up_to_blank(std::string_view s) {
  size_t blank = s.find(' ');
  return std::string(s.substr(0, blank));
}

}  // namespace

Status layout_from_template(Table& tmpl, TableLayout* out) {
  std::vector<FieldDef> fields;
  const TableLayout& tl = tmpl.layout();
  const int f_name = tl.find("FIELD_NAME"), f_type = tl.find("FIELD_TYPE"), f_len = tl.find("FIELD_LEN"),
            f_dec = tl.find("FIELD_DEC");
  // FIELD_LEN and FIELD_DEC are read with number() below, so they have to be numeric columns.
  if (f_name < 0 || f_type < 0 || f_len < 0 || f_dec < 0 || tl.field(f_len).type != kNumericField ||
      tl.field(f_dec).type != kNumericField) {
    return Status::Invalid(tmpl.name() + ".dbf is not a structure table");
  }
  std::string bytes;
  // Record numbers start at 1, and deleted records still count: with record 2 deleted and record 3
  // bad, the message says record 3.
  for (uint32_t i = 1; i <= tmpl.record_count(); ++i) {
    CW_RETURN_IF_ERROR(tmpl.read_record(i, &bytes));
    Record r(tl, bytes);
    if (r.deleted()) continue;
    FieldDef f;
    f.name = to_upper(up_to_blank(r.raw(f_name)));
    std::string_view type = r.raw(f_type);
    // Only the first character counts. The cast is needed because toupper() is undefined for
    // negative char values.
    f.type = type.empty() ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(type[0])));
    f.width = static_cast<int>(r.number(f_len));
    f.decimals = static_cast<int>(r.number(f_dec));
    // Settled before check_field(), so what the template says about a date's size cannot make the
    // record fail.
    if (f.type == kDateField) {
      f.width = kDateWidth;
      f.decimals = 0;
    } else if (f.type == kCharField) {
      f.decimals = 0;
    }
    Status st = check_field(f, true);
    if (!st.ok()) return Status::Invalid(tmpl.name() + ".dbf record " + std::to_string(i) + ": " + st.message());
    fields.push_back(std::move(f));
  }
  Status st = TableLayout::make(std::move(fields), out);
  if (!st.ok()) return Status::Invalid(tmpl.name() + ".dbf: " + st.message());
  return Status::Ok();
}

Status WorkAreas::create_from_template(std::string_view new_name, std::string_view template_name,
                                       bool index_to_follow) {
  std::string new_clean;
  CW_RETURN_IF_ERROR(check_base_name(new_name, &new_clean));
  TableLayout layout;
  {
    // This handle is closed at the end of the block, before create_table() replaces a file that
    // may be the template itself. Until then the selected area is untouched, so a bad template
    // leaves its table open.
    std::unique_ptr<Table> tmpl;
    CW_RETURN_IF_ERROR(open_scratch(template_name, true, &tmpl));
    CW_RETURN_IF_ERROR(layout_from_template(*tmpl, &layout));
  }
  return create_table(new_clean, layout, index_to_follow);
}

Status WorkAreas::append_from(std::string_view source_name, const std::function<bool(const Record&)>& condition) {
  Table* target = nullptr;
  CW_RETURN_IF_ERROR(require_current(&target));
  std::string clean;
  CW_RETURN_IF_ERROR(check_base_name(source_name, &clean));
  std::string path;
  bool exists = false;
  Status where = location().resolve(Drive::kDefault, clean + ".dbf", &path, &exists);

  std::unique_ptr<Table> scratch;
  Table* source = target;
  // When the source is the target's own file, the open handle is read instead of a second one. A
  // source that was not found also goes to open_scratch(), which returns the error.
  if (!where.ok() || !exists || path != target->path()) {
    CW_RETURN_IF_ERROR(open_scratch(clean, true, &scratch));
    source = scratch.get();
  }
  // Only the records there now: appending to the source itself must end.
  const uint32_t n = source->record_count();
  uint32_t i = 0;
  std::string bytes;
  // Lives outside the callback because *next points into it after the callback has returned.
  std::optional<Record> r;
  return target->append_copies([&](const Record** next) -> Status {
    *next = nullptr;
    // i keeps its place between calls. With three records and the second deleted, the calls hand
    // out 1, then 3, then leave *next null.
    while (i < n) {
      CW_RETURN_IF_ERROR(source->read_record(++i, &bytes));
      r.emplace(source->layout(), bytes);
      if (r->deleted()) continue;
      if (condition && !condition(*r)) continue;
      *next = &*r;
      break;
    }
    return Status::Ok();
  });
}

}  // namespace cw::data
