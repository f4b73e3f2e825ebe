/*
 * Converts between the fixed-width text of a record and C++ values. Record locates a field's bytes
 * through the layout and parses them. RecordDraft goes the other way: its set methods check name
 * and type in find, form the text, and overwrite the field's bytes through put. A set that returns
 * a failing Status does so before put, so the draft keeps its earlier bytes.
 */
#include "data/record.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "base/number_format.h"

namespace cw::data {

int Record::field_number(std::string_view name) const {
  int i = layout_->find(name);
  if (i < 0) throw std::invalid_argument("no field " + std::string(name) + " in this table");
  return i;
}

// The view points into the record's bytes and is good only as long as they are.
std::string_view Record::raw(int field) const {
  if (field < 0 || field >= layout_->field_count()) throw std::invalid_argument("field number out of range");
  return bytes_.substr(static_cast<size_t>(layout_->offset(field)), static_cast<size_t>(layout_->field(field).width));
}

double Record::number(int field) const {
  if (layout_->field(field).type != kNumericField) {
    throw std::invalid_argument("field " + layout_->field(field).name + " is not numeric");
  }
  return parse_number_text(raw(field));
}

Date Record::date(int field) const {
  if (layout_->field(field).type != kDateField) {
    throw std::invalid_argument("field " + layout_->field(field).name + " is not a date");
  }
  return Date::from_dbf(raw(field));
}

// Reading stops at the first character that does not fit, so "12A" gives 12; the fixed format
// takes no exponent, so "1E3" gives 1.
double parse_number_text(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // from_chars does not accept a leading plus sign.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return 0.0;
  double v = 0.0;
  // from_chars does not depend on the locale, unlike strtod: a terminal
  // program's locale must not change how a table's numbers are read.
  auto res = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
  if (res.ec != std::errc() || !std::isfinite(v)) return 0.0;
  return v;
}

Status format_number_field(double value, const FieldDef& f, std::string* out) {
  std::string s = str_number(value, f.width, f.decimals);
  // An asterisk in str_number's text is taken as the sign of an overflow; *out is then left alone.
  if (s.find('*') != std::string::npos) return Status::Overflow("field numeric overflow");
  *out = std::move(s);
  return Status::Ok();
}

Status RecordDraft::find(std::string_view field, char type, int* out) const {
  const std::string where = owner_.empty() ? std::string() : owner_ + ".dbf: ";
  const int i = layout_->find(field);
  if (i < 0) return Status::Invalid(where + "no field " + std::string(field));
  if (layout_->field(i).type != type) return Status::Invalid(where + "type mismatch for " + std::string(field));
  *out = i;
  return Status::Ok();
}

// Replaces as many bytes as `text` has, so the record's length stays the same; text longer than
// the field would run into the next one.
void RecordDraft::put(int field, std::string_view text) {
  bytes_.replace(static_cast<size_t>(layout_->offset(field)), text.size(), text);
}

Status RecordDraft::set(std::string_view field, std::string_view text) {
  int i = 0;
  CW_RETURN_IF_ERROR(find(field, kCharField, &i));
  put(i, fit_text(text, layout_->field(i).width));
  return Status::Ok();
}

Status RecordDraft::set(std::string_view field, double value) {
  int i = 0;
  CW_RETURN_IF_ERROR(find(field, kNumericField, &i));
  std::string text;
  CW_RETURN_IF_ERROR(format_number_field(value, layout_->field(i), &text));
  put(i, text);
  return Status::Ok();
}

Status RecordDraft::set(std::string_view field, const Date& value) {
  int i = 0;
  CW_RETURN_IF_ERROR(find(field, kDateField, &i));
  put(i, value.to_dbf());
  return Status::Ok();
}

// For width 8 and 2 decimals, "   12.50" passes: three blanks, two integer digits, a point and two
// decimals, ending exactly at 8.
bool is_stored_number_text(std::string_view text, const FieldDef& f) {
  if (text.size() != static_cast<size_t>(f.width)) return false;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  const bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  auto digit = [&](size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
  const size_t int_start = i;
  while (digit(i)) ++i;
  const size_t int_digits = i - int_start;
  // A lone "0" is accepted before the point; "05" and ".50" are not.
  if (int_digits == 0 || (int_digits > 1 && text[int_start] == '0')) return false;
  size_t frac_digits = 0;
  if (f.decimals > 0) {
    if (i >= text.size() || text[i] != '.') return false;
    ++i;
    while (digit(i)) ++i, ++frac_digits;
    if (frac_digits != static_cast<size_t>(f.decimals)) return false;
  }
  if (i != text.size() || int_digits + frac_digits > 15) return false;
  // "-0.00" is refused here, while "-0.01" passes because of its 1.
  if (negative) {
    bool all_zero = true;
    for (size_t k = int_start; k < text.size(); ++k) all_zero = all_zero && (text[k] == '0' || text[k] == '.');
    if (all_zero) return false;
  }
  return true;
}

}  // namespace cw::data
