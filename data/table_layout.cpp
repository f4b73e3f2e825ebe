/*
 * Turns a list of field definitions into a checked record layout and looks fields up by name.
 * make() upper-cases each name, passes the field through check_field() and gives it the next free
 * byte offset. The first failure ends the work with an Invalid status and leaves the caller's
 * layout as it was. find() can stop at its first match because make() refuses duplicate names.
 */
#include "data/table_layout.h"

#include "data/file_name.h"

namespace cw::data {

namespace {

bool name_ok(const std::string& n) {
  if (n.empty() || n.size() > static_cast<size_t>(kMaxFieldName)) return false;
  if (!(n[0] >= 'A' && n[0] <= 'Z')) return false;
  for (char c : n) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

std::string printable(const std::string& s) {
  std::string out;
  for (char c : s) out += (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) >= 127) ? '?' : c;
  return out;
}

}  // namespace

Status check_field(const FieldDef& f, bool strict_decimals) {
  const std::string where = "field " + printable(f.name);
  if (!name_ok(f.name)) return Status::Invalid(where + ": bad field name");
  switch (f.type) {
    case kCharField:
      if (f.width < 1 || f.width > kMaxCharWidth) return Status::Invalid(where + ": bad width");
      if (f.decimals != 0) return Status::Invalid(where + ": decimals in a character field");
      break;
    case kNumericField:
      if (f.width < 1 || f.width > kMaxNumericWidth) return Status::Invalid(where + ": bad width");
      if (f.decimals < 0) return Status::Invalid(where + ": bad decimals");
      // With strict_decimals a width of 5 takes at most 3 decimals, and widths 1 and 2 take none;
      // without it, a width of 5 takes up to 4.
      if (f.decimals > 0 && (strict_decimals ? f.decimals > f.width - 2 : f.decimals >= f.width)) {
        return Status::Invalid(where + ": too many decimals for its width");
      }
      break;
    case kDateField:
      if (f.width != kDateWidth) return Status::Invalid(where + ": a date field is 8 wide");
      if (f.decimals != 0) return Status::Invalid(where + ": decimals in a date field");
      break;
    case kLogicalField:
      // Read in files written elsewhere; this program creates none.
      if (strict_decimals) return Status::Invalid(where + ": unknown field type L");
      if (f.width != 1) return Status::Invalid(where + ": a logical field is 1 wide");
      if (f.decimals != 0) return Status::Invalid(where + ": decimals in a logical field");
      break;
    default: {
      unsigned char t = static_cast<unsigned char>(f.type);
      std::string letter = (t >= 32 && t < 127) ? std::string(1, f.type) : "\\x" + std::to_string(t);
      return Status::Invalid(where + ": unknown field type " + letter);
    }
  }
  return Status::Ok();
}

Status TableLayout::make(std::vector<FieldDef> fields, TableLayout* out, bool strict_decimals) {
  if (fields.empty()) return Status::Invalid("a table needs at least one field");
  if (fields.size() > static_cast<size_t>(kMaxFields)) return Status::Invalid("too many fields");
  TableLayout l;
  // Byte 0 holds the deletion flag, so fields start at 1: widths 10 and 5 get offsets 1 and 11 and
  // a record length of 16.
  int off = 1;
  for (auto& f : fields) {
    // Must come before the check, since name_ok() accepts capitals only; it also makes names
    // differing only in case clash below.
    f.name = to_upper(f.name);
    CW_RETURN_IF_ERROR(check_field(f, strict_decimals));
    for (const auto& g : l.fields_) {
      if (g.name == f.name) return Status::Invalid("field " + f.name + ": named twice");
    }
    l.offsets_.push_back(off);
    off += f.width;
    l.fields_.push_back(f);
  }
  if (off > kMaxRecordLength) return Status::Invalid("records longer than 4000 bytes");
  l.record_length_ = off;
  *out = std::move(l);
  return Status::Ok();
}

// A name that is empty or all blanks gives -1, since make() admits no empty field name.
int TableLayout::find(std::string_view name) const {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (equals_ignore_case(fields_[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

// The flag byte is blank too, so the record counts as present.
std::string TableLayout::blank_record() const { return std::string(static_cast<size_t>(record_length_), ' '); }

}  // namespace cw::data
