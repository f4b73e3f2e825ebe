/*
 * Turns an expression such as "phase+Costcode" into field numbers once, then builds, compares or
 * writes record keys from them. Parsing also works out where the key's bytes lie in a record,
 * which lets matches and put_key skip formatting when no field is numeric or a date. key_of goes
 * field by field, and all three must agree byte for byte, so a change to how one type is written
 * belongs in each of them.
 */
#include "data/key_expression.h"

#include <algorithm>
#include <cstring>

#include "base/number_format.h"

namespace cw::data {

Status KeyExpression::parse(std::string_view expr, const TableLayout& layout, KeyExpression* out) {
  // Built aside and moved to *out at the end, so a failed parse leaves the caller's expression as
  // it was.
  KeyExpression k;
  k.text_ = std::string(expr);
  const std::string where = "key expression \"" + k.text_ + "\"";
  size_t start = 0;
  for (;;) {
    size_t plus = expr.find('+', start);
    std::string_view part = expr.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    // Catches an empty expression, "A++B" and also "A+", where the last round starts at the end of
    // the text.
    if (part.empty()) return Status::Invalid(where + ": empty field name");
    int f = layout.find(part);
    if (f < 0) return Status::Invalid(where + ": no field " + std::string(part));
    k.fields_.push_back(f);
    k.key_length_ += layout.field(f).width;
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  if (k.key_length_ > kMaxKeyLength) return Status::Invalid(where + ": key longer than 240 characters");
  k.record_length_ = static_cast<size_t>(layout.record_length());
  // All or nothing: one numeric or date field empties stored_parts_, since its key text is
  // formatted rather than copied, and an empty list sends matches and put_key to their field by
  // field loops.
  for (int f : k.fields_) {
    const FieldDef& def = layout.field(f);
    if (def.type == kNumericField || def.type == kDateField) {
      k.stored_parts_.clear();
      break;
    }
    k.stored_parts_.emplace_back(static_cast<size_t>(layout.offset(f)), static_cast<size_t>(def.width));
  }
  // Fields of width 3 at offset 5 and width 2 at offset 1 give 5, 6, 7, 1, 2: key order, not
  // record order.
  if (k.key_length_ <= kGatheredKey) {
    for (const auto& [offset, width] : k.stored_parts_) {
      for (size_t i = 0; i < width; ++i) k.byte_at_.push_back(static_cast<uint16_t>(offset + i));
    }
  }
  *out = std::move(k);
  return Status::Ok();
}

bool KeyExpression::uses_field(int field) const {
  return std::find(fields_.begin(), fields_.end(), field) != fields_.end();
}

std::string KeyExpression::key_of(const Record& r) const {
  std::string key;
  key.reserve(static_cast<size_t>(key_length_));
  for (int f : fields_) {
    const FieldDef& def = r.layout().field(f);
    switch (def.type) {
      case kNumericField: key += str_number(r.number(f), def.width, def.decimals); break;
      case kDateField: key += r.date(f).to_dbf(); break;
      default: key += r.raw(f); break;
    }
  }
  return key;
}

bool KeyExpression::matches(const Record& r, std::string_view key) const {
  // Also keeps the stored-bytes loop below within `key`, as the widths in stored_parts_ add up to
  // key_length_.
  if (key.size() != static_cast<size_t>(key_length_)) return false;
  // The offsets hold for the layout given to parse; a record of another length is compared through
  // its own layout instead.
  if (!stored_parts_.empty() && r.bytes().size() == record_length_) {
    const char* bytes = r.bytes().data();
    const char* k = key.data();
    for (const auto& [offset, width] : stored_parts_) {
      // Fields are short: a loop here costs less than a call.
      const char* field = bytes + offset;
      for (size_t b = 0; b < width; ++b) {
        if (field[b] != k[b]) return false;
      }
      k += width;
    }
    return true;
  }
  size_t at = 0;
  for (int f : fields_) {
    const FieldDef& def = r.layout().field(f);
    const size_t width = static_cast<size_t>(def.width);
    const std::string_view part = key.substr(at, width);
    switch (def.type) {
      case kNumericField:
        if (str_number(r.number(f), def.width, def.decimals) != part) return false;
        break;
      case kDateField:
        if (r.date(f).to_dbf() != part) return false;
        break;
      default:
        if (r.raw(f) != part) return false;
        break;
    }
    at += width;
  }
  return at == key.size();
}

// Writes no zero byte after the key.
void KeyExpression::put_key(const Record& r, char* dst) const {
  if (!stored_parts_.empty() && r.bytes().size() == record_length_) {
    const char* bytes = r.bytes().data();
    if (!byte_at_.empty()) {
      for (uint16_t at : byte_at_) *dst++ = bytes[at];
      return;
    }
    for (const auto& [offset, width] : stored_parts_) {
      std::memcpy(dst, bytes + offset, width);
      dst += width;
    }
    return;
  }
  for (int f : fields_) {
    const FieldDef& def = r.layout().field(f);
    // Declared outside the switch because `part` may point into it until the memcpy.
    std::string formatted;
    std::string_view part;
    switch (def.type) {
      case kNumericField: part = formatted = str_number(r.number(f), def.width, def.decimals); break;
      case kDateField: part = formatted = r.date(f).to_dbf(); break;
      default: part = r.raw(f); break;
    }
    std::memcpy(dst, part.data(), part.size());
    dst += part.size();
  }
}

}  // namespace cw::data
