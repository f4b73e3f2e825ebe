#pragma once
// An index key expression: field names joined with '+', in any case
// ("phase+Costcode", "Est_no"). The key of a record is the concatenation of
// the fields' texts, each its whole width: character fields as stored
// (blank-padded, so cost code "12" keys as "12  "), numeric fields as
// str_number writes them (right-aligned, fixed decimals; a blank field
// counts as 0), dates as YYYYMMDD (blanks when empty). Keys compare by byte
// value.
#include <string>
#include <string_view>
#include <vector>

#include "data/record.h"
#include "data/status.h"
#include "data/table_layout.h"

namespace cw::data {

class KeyExpression {
 public:
  KeyExpression() = default;

  // Status::Invalid when a part is empty or names no field of `layout`, or
  // when the key would be longer than kMaxKeyLength.
  static Status parse(std::string_view expr, const TableLayout& layout, KeyExpression* out);

  const std::string& text() const { return text_; }
  int key_length() const { return key_length_; }
  bool uses_field(int field) const;
  std::string key_of(const Record& r) const;

  static constexpr int kMaxKeyLength = 240;

 private:
  std::string text_;
  std::vector<int> fields_;
  int key_length_ = 0;
};

}  // namespace cw::data
