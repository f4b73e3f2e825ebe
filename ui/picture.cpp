/*
 * A picture string is split once into flags and a template, and the formatting works from those.
 * Field entry asks which character a position will store; the format functions turn a text, number
 * or date into its displayed form. Texts and dates are matched to the template position by
 * position, whereas a number is first laid out at the right width and then dealt into the slots.
 */
#include "ui/picture.h"

#include "base/number_format.h"

namespace cw::ui {

Picture::Picture(std::string_view text) : text_(text) {
  std::string_view rest = text;
  if (!rest.empty() && rest.front() == '@') {
    size_t end = rest.find(' ');
    // "@! 999" has its blank at 2, so one function letter is taken and "999" is left as the
    // template; without a blank everything after @ is functions and the template stays empty.
    std::string_view functions = rest.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
    for (char f : functions) {
      if (f == '!') upper_ = true;
      if (f == 'K' || f == 'k') clear_first_ = true;
    }
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  }
  mask_ = std::string(rest);
}

bool Picture::has_literals() const {
  for (char c : mask_)
    if (!is_slot_char(c)) return true;
  return false;
}

int Picture::decimals() const {
  const size_t dot = point();
  // Without this return npos + 1 would wrap to 0 and every slot would be counted.
  if (dot == std::string::npos) return 0;
  int n = 0;
  for (size_t i = dot + 1; i < mask_.size(); ++i)
    if (is_slot_char(mask_[i])) ++n;
  return n;
}

char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = upper_ascii(c);
  return out;
}

char upper_cp437(char c) {
  // char may be signed, so the byte is made unsigned; otherwise 0x82 could be negative and match
  // no case.
  switch (static_cast<unsigned char>(c)) {
    case 0x82: return static_cast<char>(0x90);  // e acute
    case 0x84: return static_cast<char>(0x8E);  // a diaeresis
    case 0x94: return static_cast<char>(0x99);  // o diaeresis
    case 0x81: return static_cast<char>(0x9A);  // u diaeresis
    case 0x87: return static_cast<char>(0x80);  // c cedilla
    case 0x86: return static_cast<char>(0x8F);  // a ring
    case 0x91: return static_cast<char>(0x92);  // ae
    case 0xA4: return static_cast<char>(0xA5);  // n tilde
    default: return upper_ascii(c);
  }
}

std::string upper_cp437(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = upper_cp437(c);
  return out;
}

static bool is_digit(char c) { return c >= '0' && c <= '9'; }

char Picture::accept_text(size_t pos, char c) const {
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 32 || byte == 127) return '\0';
  if (upper_) c = upper_cp437(c);
  if (pos >= mask_.size()) return has_mask() ? '\0' : c;
  switch (mask_[pos]) {
    case '9':
      return is_digit(c) ? c : '\0';
    case '#':
      return (is_digit(c) || c == ' ' || c == '+' || c == '-') ? c : '\0';
    default:
      return '\0';  // a literal takes nothing
  }
}

std::string format_text(std::string_view value, const Picture& picture) {
  if (!picture.has_mask()) return picture.upper_case() ? upper_cp437(value) : std::string(value);
  const std::string& mask = picture.mask();
  std::string out(mask.size(), ' ');
  for (size_t i = 0; i < mask.size(); ++i) {
    if (Picture::is_slot_char(mask[i])) {
      // Characters keep their index, so one under a literal is dropped: "5551234" through
      // "999-9999" gives "555-234 ".
      char c = i < value.size() ? value[i] : ' ';
      out[i] = picture.upper_case() ? upper_cp437(c) : c;
    } else {
      out[i] = mask[i];
    }
  }
  return out;
}

std::string format_number(double value, const Picture& picture) {
  const std::string mask = picture.has_mask() ? picture.mask() : std::string(kDefaultNumberMask);
  const Picture shape(mask);
  auto numeric_position = [](char c) { return Picture::is_slot_char(c) || c == '.'; };
  int positions = 0;
  for (char c : mask)
    if (numeric_position(c)) ++positions;
  // The width counts slots and points, not other literals: "9,999.99" asks for 7 characters with 2
  // decimals, and the loop below uses one per numeric position.
  const std::string digits = str_number(value, positions, shape.decimals());
  if (digits.find('*') != std::string::npos) return std::string(mask.size(), '*');
  std::string out(mask.size(), ' ');
  size_t next = 0;
  bool digit_seen = false;
  for (size_t i = 0; i < mask.size(); ++i) {
    if (numeric_position(mask[i])) {
      out[i] = digits[next++];
      if (is_digit(out[i])) digit_seen = true;
    } else {
      // 12.5 through "9,999.99" has no digit before the comma, so the comma becomes a blank and
      // the result is "   12.50".
      out[i] = digit_seen ? mask[i] : ' ';
    }
  }
  return out;
}

std::string format_date(const Date& value, const Picture& picture) {
  const std::string mdy = value.to_mdy();
  return picture.has_mask() ? format_text(mdy, picture) : mdy;
}

}  // namespace cw::ui
