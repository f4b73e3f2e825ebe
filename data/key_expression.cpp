#include "data/key_expression.h"

#include <algorithm>

#include "base/number_format.h"

namespace cw::data {

Status KeyExpression::parse(std::string_view expr, const TableLayout& layout, KeyExpression* out) {
  KeyExpression k;
  k.text_ = std::string(expr);
  const std::string where = "key expression \"" + k.text_ + "\"";
  size_t start = 0;
  for (;;) {
    size_t plus = expr.find('+', start);
    std::string_view part = expr.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    if (part.empty()) return Status::Invalid(where + ": empty field name");
    int f = layout.find(part);
    if (f < 0) return Status::Invalid(where + ": no field " + std::string(part));
    k.fields_.push_back(f);
    k.key_length_ += layout.field(f).width;
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  if (k.key_length_ > kMaxKeyLength) return Status::Invalid(where + ": key longer than 240 characters");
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

}  // namespace cw::data
