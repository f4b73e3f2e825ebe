#pragma once
// Display pictures: how a value is shown, and which characters an entry
// field takes at each position. Field entry, forms and reports all read
// pictures through this one class.
//
// A picture is an optional function part and an optional template:
//   "@!"            function "!": letters are shown and typed in upper case
//                   (upper_cp437)
//   "@K"            function "K": the first character typed clears the field
//   "99/99/99"      template only
//   "@! 999"        both, separated by one blank
// Template characters:
//   9   a digit (numbers also take a leading minus sign)
//   #   a digit, a blank or a sign
//   .   the decimal point of a number (a literal in a text)
//   any other character is a literal: shown where it stands, skipped by the
//   cursor and kept in the value ("(999)999-9999", "99/99/99").
// Function letters other than ! and K are ignored.
#include <string>
#include <string_view>

#include "base/date.h"

namespace cw::ui {

class Picture {
 public:
  Picture() = default;
  // Implicit on purpose: every place that takes a picture takes its text.
  Picture(std::string_view text);  // NOLINT(google-explicit-constructor)
  Picture(const char* text) : Picture(std::string_view(text)) {}  // NOLINT
  Picture(const std::string& text) : Picture(std::string_view(text)) {}  // NOLINT

  const std::string& text() const { return text_; }
  bool upper_case() const { return upper_; }
  bool clears_on_first_key() const { return clear_first_; }
  // The template; empty when the picture has none.
  const std::string& mask() const { return mask_; }
  bool has_mask() const { return !mask_.empty(); }

  // Positions of the template: slots take typed characters, literals do not.
  static bool is_slot_char(char c) { return c == '9' || c == '#'; }
  bool is_slot(size_t pos) const { return pos < mask_.size() && is_slot_char(mask_[pos]); }
  // True when the template has a position that is not a slot (as in dates
  // and phone numbers); such fields keep every character in its place.
  bool has_literals() const;

  // Number templates: the position of the decimal point (npos when none) and
  // the count of slots after it.
  size_t point() const { return mask_.find('.'); }
  int decimals() const;

  // For a text field: the character that position `pos` stores when `c` is
  // typed there, or '\0' when the position refuses it. Positions past the
  // template (or all, without a template) take any printable character.
  char accept_text(size_t pos, char c) const;

 private:
  std::string text_;
  std::string mask_;
  bool upper_ = false;
  bool clear_first_ = false;
};

// The template numbers get when no picture is given: 10 characters, 2 decimals.
inline constexpr std::string_view kDefaultNumberMask = "9999999.99";

// Upper-cases the letters a-z, leaving every other byte as it is (for
// names that become file names).
char upper_ascii(char c);
std::string upper_ascii(std::string_view s);

// What "@!" does to a code page 437 text: a-z and the letters that have a
// capital in code page 437 (e with acute, a and o and u with diaeresis,
// c with cedilla, a with ring, ae, n with tilde) are raised; every other
// byte stays as it is.
char upper_cp437(char c);
std::string upper_cp437(std::string_view s);

// A text through a picture. Without a template the text is shown at its own
// length ("@!" upper-cases it). With one, the result has the template's
// length: slot positions show the text's character at the same position
// (blank past its end), literal positions show the literal.
std::string format_text(std::string_view value, const Picture& picture);

// A number through a picture: right-aligned in the template with the
// template's decimals, rounded half away from zero (str_number); a number
// that does not fit fills the width with asterisks. Literals other than the
// decimal point stand where they are written and show only after a digit
// ("9,999.99"). Without a template: kDefaultNumberMask.
std::string format_number(double value, const Picture& picture);

// A date as MM/DD/YY ("  /  /  " when empty), then through the picture's
// template when it has one.
std::string format_date(const Date& value, const Picture& picture = {});

}  // namespace cw::ui
