/*
 * Decides whether a string may serve as a file name, and compares or upper-cases names by ASCII
 * rules. Both checks drop trailing blanks, then pass each part through one routine that tests
 * emptiness, length and characters in that order. The cleaned name is stored only on success, so
 * after a refusal the caller's string is unchanged.
 */
#include "data/file_name.h"

#include <cctype>

namespace cw::data {

namespace {

bool name_char(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '-' || c == '_';
}

std::string shown(std::string_view name) {
  // Control characters would garble the message line; show them as '?'.
  std::string s;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    s += (u < 32 || u >= 127) ? '?' : c;
  }
  return s;
}

std::string_view drop_trailing_blanks(std::string_view name) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

// Messages quote `whole` rather than `part`, so the user sees the full name even when only its
// extension is refused.
Status check_part(std::string_view whole, std::string_view part, size_t max_len) {
  if (part.empty()) return Status::Invalid("file name \"" + shown(whole) + "\": empty name");
  if (part.size() > max_len) return Status::Invalid("file name \"" + shown(whole) + "\": too long");
  for (char c : part) {
    if (!name_char(c)) {
      return Status::Invalid("file name \"" + shown(whole) +
                             "\": only letters, digits, '-' and '_' are allowed");
    }
  }
  return Status::Ok();
}

}  // namespace

Status check_base_name(std::string_view name, std::string* clean) {
  std::string_view n = drop_trailing_blanks(name);
  CW_RETURN_IF_ERROR(check_part(name, n, kMaxBaseName));
  *clean = std::string(n);
  return Status::Ok();
}

Status check_file_name(std::string_view name, std::string* clean) {
  std::string_view n = drop_trailing_blanks(name);
  // The first dot splits the name, so a second one falls into the extension and is refused there:
  // "A.B.C" gives "A" and "B.C", which passes the length limit of 3 but fails on '.'. "A." fails
  // too, as its extension is empty.
  size_t dot = n.find('.');
  if (dot == std::string_view::npos) return check_base_name(n, clean);
  CW_RETURN_IF_ERROR(check_part(name, n.substr(0, dot), kMaxBaseName));
  CW_RETURN_IF_ERROR(check_part(name, n.substr(dot + 1), 3));
  *clean = std::string(n);
  return Status::Ok();
}

bool equals_ignore_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // ASCII letters only, whatever the locale: names here are ASCII, and DOS
  // folded no others.
  auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

std::string to_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace cw::data
