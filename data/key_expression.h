#pragma once
// An index key expression: field names joined with '+', in any case
// ("phase+Costcode", "Est_no"). The key of a record is the concatenation of
// the fields' texts, each its whole width: character fields as stored
// (blank-padded, so cost code "12" keys as "12  "), numeric fields as
// str_number writes them (right-aligned, fixed decimals; a blank field
// counts as 0), dates as YYYYMMDD (blanks when empty). Keys compare by byte
// value.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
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
  // Whether `key` is the key of `r` (key_of(r) == key), compared in place
  // where a field's stored bytes are its key.
  bool matches(const Record& r, std::string_view key) const;
  // The key of `r` written at `dst` (key_length() bytes), taken from the
  // record's bytes in place where a field's stored bytes are its key: no
  // string is built.
  void put_key(const Record& r, char* dst) const;

  static constexpr int kMaxKeyLength = 240;

 private:
  std::string text_;
  std::vector<int> fields_;
  int key_length_ = 0;
  // Where each field's bytes are in a record of the layout parsed for, when
  // every field is of character type (its stored bytes are its key); empty
  // otherwise.
  std::vector<std::pair<size_t, size_t>> stored_parts_;
  size_t record_length_ = 0;
  // With stored_parts_, for keys of up to kGatheredKey bytes: where in the
  // record each byte of the key is (short keys are gathered a byte at a
  // time, without a call for each field).
  static constexpr int kGatheredKey = 16;
  std::vector<uint16_t> byte_at_;
};

}  // namespace cw::data
