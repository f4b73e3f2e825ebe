#pragma once
// The fields of a table: name, type, width and decimals, and where each lies
// in a record. A record is one deletion-flag byte (' ' present, '*' deleted)
// followed by the fields in order, each exactly its width.
#include <string>
#include <string_view>
#include <vector>

#include "data/status.h"

namespace cw::data {

// The field types the program uses (dBASE III letters).
inline constexpr char kCharField = 'C';
inline constexpr char kNumericField = 'N';
inline constexpr char kDateField = 'D';
// Read in tables written by other programs (and copied like text): 'T',
// 'F', 'Y', 'N', '?' or a blank.
inline constexpr char kLogicalField = 'L';

inline constexpr int kMaxFieldName = 10;
inline constexpr int kMaxCharWidth = 254;
inline constexpr int kMaxNumericWidth = 19;
inline constexpr int kDateWidth = 8;
inline constexpr int kMaxFields = 128;
inline constexpr int kMaxRecordLength = 4000;

struct FieldDef {
  std::string name;  // upper case, 1-10 letters, digits and '_', starting with a letter
  char type = kCharField;
  int width = 1;
  int decimals = 0;  // N only
  friend bool operator==(const FieldDef&, const FieldDef&) = default;
};

class TableLayout {
 public:
  TableLayout() = default;

  // Checks and lays out the fields: names (upper-cased here) valid and
  // distinct, types C, N or D (and L, 1 wide, with `strict_decimals` false, as
// for files written elsewhere), widths in range (C 1-254, N 1-19, D 8),
  // decimals 0 for C and D and, for N, 0 or at most width - 2 (a digit and
  // the point; with `strict_decimals` false, as for files written elsewhere,
  // only below the width). Status::Invalid names the first bad field.
  static Status make(std::vector<FieldDef> fields, TableLayout* out, bool strict_decimals = true);

  const std::vector<FieldDef>& fields() const { return fields_; }
  int field_count() const { return static_cast<int>(fields_.size()); }
  const FieldDef& field(int i) const { return fields_[static_cast<size_t>(i)]; }
  // Offset of field i within a record (the flag byte is at 0).
  int offset(int i) const { return offsets_[static_cast<size_t>(i)]; }
  int record_length() const { return record_length_; }
  // Field number by name, ignoring case and trailing blanks; -1 when none.
  int find(std::string_view name) const;

  // A record with every field blank: blank texts, zero numbers (blank text,
  // as dBASE writes an appended record), empty dates.
  std::string blank_record() const;

  friend bool operator==(const TableLayout& a, const TableLayout& b) { return a.fields_ == b.fields_; }

 private:
  std::vector<FieldDef> fields_;
  std::vector<int> offsets_;
  int record_length_ = 1;
};

// Checks one field definition; `strict_decimals` (for tables created here)
// demands room for a digit and the point before the decimals, while tables
// written elsewhere only need decimals below the width.
Status check_field(const FieldDef& f, bool strict_decimals);

}  // namespace cw::data
