#pragma once
// A read-only view of one record: the fields of the current record of a
// table, read by name. Text is the field as stored (blank-padded to its
// width); numbers are read from their stored text as dBASE's VAL reads them
// (blank or unreadable text is 0); dates from their YYYYMMDD text (blank is
// the empty date). A record past the end of a table reads as all blanks, so
// its texts are blank, its numbers 0 and its dates empty, as in dBASE.
//
// Naming a field the table does not have, or reading a number from a field
// that is not numeric (a date from one that is not a date), is a fault of the
// calling code, not of the data: it throws std::invalid_argument.
#include <string>
#include <string_view>

#include "base/date.h"
#include "base/text.h"
#include "data/table_layout.h"

namespace cw::data {

class Record {
 public:
  Record(const TableLayout& layout, std::string_view bytes) : layout_(&layout), bytes_(bytes) {}

  const TableLayout& layout() const { return *layout_; }
  bool deleted() const { return !bytes_.empty() && bytes_[0] == '*'; }
  // The stored bytes of the whole record, flag first.
  std::string_view bytes() const { return bytes_; }

  // Field number by name; throws std::invalid_argument when there is none.
  int field_number(std::string_view name) const;

  std::string_view raw(int field) const;
  std::string text(int field) const { return std::string(raw(field)); }
  double number(int field) const;
  Date date(int field) const;

  std::string text(std::string_view name) const { return text(field_number(name)); }
  double number(std::string_view name) const { return number(field_number(name)); }
  Date date(std::string_view name) const { return date(field_number(name)); }

 private:
  const TableLayout* layout_;
  std::string_view bytes_;
};

// The value of a numeric field's stored text ("   12.50" is 12.5).
double parse_number_text(std::string_view text);

// The stored text of `value` in field `f` (right-aligned, fixed decimals);
// Status::Overflow("field numeric overflow") when it does not fit.
Status format_number_field(double value, const FieldDef& f, std::string* out);

// True when `text` is exactly what format_number_field writes for the value
// it holds, so that copying it is the same as reading and writing it again:
// right-aligned, no leading zeros, f.decimals decimals, at most 15 digits,
// not blank and not a negative zero.
bool is_stored_number_text(std::string_view text, const FieldDef& f);

// The stored text of a character field of width w is cw::fit_text(value, w).
using cw::fit_text;

// A record put together in memory, so that a whole set of field values can
// be written to a table in one step (Table::append_copy, Table::replace_from)
// and a failure leaves the stored record as it was.
class RecordDraft {
 public:
  // A copy of a stored record. `owner` names the table in messages.
  RecordDraft(const TableLayout& layout, std::string_view bytes, std::string owner = {})
      : layout_(&layout), bytes_(bytes), owner_(std::move(owner)) {}
  // All fields blank (as an appended record).
  static RecordDraft blank(const TableLayout& layout, std::string owner = {}) {
    return RecordDraft(layout, layout.blank_record(), std::move(owner));
  }

  // Character field: the text cut or blank-padded. Numeric field:
  // Status::Overflow when it does not fit. An unknown field or one of
  // another type: Status::Invalid.
  Status set(std::string_view field, std::string_view text);
  Status set(std::string_view field, const char* text) { return set(field, std::string_view(text)); }
  Status set(std::string_view field, double value);
  Status set(std::string_view field, const Date& value);
  // Marks the record deleted (true) or present.
  void set_deleted(bool deleted) { bytes_[0] = deleted ? '*' : ' '; }

  const std::string& bytes() const { return bytes_; }
  Record record() const { return Record(*layout_, bytes_); }

 private:
  Status find(std::string_view field, char type, int* out) const;
  void put(int field, std::string_view text);
  const TableLayout* layout_;
  std::string bytes_;
  std::string owner_;
};

}  // namespace cw::data
