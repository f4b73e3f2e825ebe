// Memory-variable file (.MEM). All numbers little-endian.
//
// A sequence of variable records, then one byte 1A. Each record is a 32-byte
// header followed by the value:
//
//   header offset size  content
//               0   11  name, upper case, at most 10 characters, ended by a
//                       zero byte (written: zero-filled to byte 10)
//              11    1  type letter with bit 7 set: C3 character, CC logical,
//                       CE numeric, C4 date
//              12    4  reserved; written 0, ignored on reading
//              16    2  character: length of the value plus 1 (16-bit)
//                       logical:   byte 16 = 1, byte 17 = 0
//                       numeric:   byte 16 = display width, byte 17 =
//                                  decimals (written: the fewest decimals,
//                                  0-9, that show the value exactly, and a
//                                  width of at least 10 that holds it;
//                                  ignored on reading)
//                       date:      byte 16 = 8, byte 17 = 0
//              18   14  reserved; written 0, ignored on reading
//
//   value: character  the characters, then one zero byte (length + 1 bytes)
//          logical    one byte: 1 true, 0 false (read: non-zero is true)
//          numeric    8 bytes, IEEE 754 double
//          date       8 bytes, IEEE 754 double: the Julian day number
//                     (2451545 is 1 January 2000); 0 for the empty date
//
// The settings file OWNER.MEM holds X_HARD (logical), X_COMP (character 32),
// X_LINE (character 32) and X_CODE (logical) in that order:
// 33 + 65 + 65 + 33 + 1 = 197 bytes.
//
// Reading takes records while a full 32-byte header is left and the next
// byte is not 1A; the order of the records does not matter. The type byte is
// read with bit 7 masked off. A record whose name has no zero byte or no
// valid characters, whose type is none of C, L, N, D, whose logical length
// is not 1 or character length is 0, or whose value runs past the end of the
// file makes the whole file Status::Corrupt, naming it: nothing is read past
// the end and no half-read settings are used.
#include "data/mem_file.h"

#include "base/little_endian.h"

#include <cmath>
#include <cstring>

#include "base/money.h"
#include "data/atomic_file.h"
#include "data/file_name.h"
#include "data/file_services.h"

namespace cw::data {

namespace {

constexpr size_t kHeader = 32;
constexpr char kEndMark = 0x1A;

bool valid_name(const std::string& n) {
  if (n.empty() || n.size() > 10 || !(n[0] >= 'A' && n[0] <= 'Z')) return false;
  for (char c : n) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

// Julian day number of a Gregorian date, and back.
long julian_day(const Date& d) {
  long a = (14 - d.month) / 12;
  long y = d.year + 4800 - a;
  long m = d.month + 12 * a - 3;
  return d.day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

Date from_julian_day(long jdn) {
  long a = jdn + 32044;
  long b = (4 * a + 3) / 146097;
  long c = a - 146097 * b / 4;
  long d = (4 * c + 3) / 1461;
  long e = c - 1461 * d / 4;
  long m = (5 * e + 2) / 153;
  Date out;
  out.day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
  out.month = static_cast<int>(m + 3 - 12 * (m / 10));
  out.year = static_cast<int>(100 * b + d - 4800 + m / 10);
  if (!Date::valid(out.year, out.month, out.day)) return {};
  return out;
}

void numeric_shape(double v, int* width, int* decimals) {
  int d = 0;
  if (std::isfinite(v)) {
    while (d < 9 && round_half_away(v, d) != v) ++d;
  }
  double mag = std::isfinite(v) ? std::fabs(v) : 0;
  int int_digits = mag < 1 ? 1 : static_cast<int>(std::floor(std::log10(mag))) + 1;
  int w = int_digits + (d > 0 ? d + 1 : 0) + (v < 0 ? 1 : 0);
  *width = std::min(255, std::max(10, w));
  *decimals = d;
}

std::string file_with_extension(const std::string& name) {
  return name.find('.') == std::string::npos ? name + ".MEM" : name;
}

}  // namespace

Status MemVariables::set(std::string_view name, MemValue value) {
  std::string n = to_upper(name);
  while (!n.empty() && n.back() == ' ') n.pop_back();
  if (!valid_name(n)) return Status::Invalid("variable name \"" + std::string(name) + "\" is not valid");
  for (auto& [k, v] : vars_) {
    if (k == n) {
      v = std::move(value);
      return Status::Ok();
    }
  }
  vars_.emplace_back(std::move(n), std::move(value));
  return Status::Ok();
}

const MemValue* MemVariables::get(std::string_view name) const {
  for (const auto& [k, v] : vars_) {
    if (equals_ignore_case(k, name)) return &v;
  }
  return nullptr;
}

std::string MemVariables::text(std::string_view name, std::string fallback) const {
  const MemValue* v = get(name);
  return v && std::holds_alternative<std::string>(*v) ? std::get<std::string>(*v) : fallback;
}
double MemVariables::number(std::string_view name, double fallback) const {
  const MemValue* v = get(name);
  return v && std::holds_alternative<double>(*v) ? std::get<double>(*v) : fallback;
}
bool MemVariables::logical(std::string_view name, bool fallback) const {
  const MemValue* v = get(name);
  return v && std::holds_alternative<bool>(*v) ? std::get<bool>(*v) : fallback;
}
Date MemVariables::date(std::string_view name, Date fallback) const {
  const MemValue* v = get(name);
  return v && std::holds_alternative<Date>(*v) ? std::get<Date>(*v) : fallback;
}

bool matches_pattern(std::string_view name, std::string_view pattern) {
  // Iterative match with backtracking to the last '*'.
  size_t n = 0, p = 0, star = std::string_view::npos, mark = 0;
  auto same = [](char a, char b) { return equals_ignore_case(std::string_view(&a, 1), std::string_view(&b, 1)); };
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && same(pattern[p], name[n])))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

Status encode_mem_file(const MemVariables& vars, std::string_view pattern, std::string* bytes) {
  std::string out;
  for (const auto& [name, value] : vars.all()) {
    if (!matches_pattern(name, pattern)) continue;
    char h[kHeader] = {};
    std::memcpy(h, name.data(), std::min<size_t>(name.size(), 10));
    std::string v;
    if (const auto* s = std::get_if<std::string>(&value)) {
      if (s->size() > 65534) return Status::Invalid("variable " + name + ": text too long to save");
      h[11] = static_cast<char>(0xC3);
      uint16_t len = static_cast<uint16_t>(s->size() + 1);
      put_le16(h + 16, len);
      v = *s;
      v += '\0';
    } else if (const auto* b = std::get_if<bool>(&value)) {
      h[11] = static_cast<char>(0xCC);
      h[16] = 1;
      v = std::string(1, *b ? '\1' : '\0');
    } else if (const auto* d = std::get_if<double>(&value)) {
      h[11] = static_cast<char>(0xCE);
      int w = 0, dec = 0;
      numeric_shape(*d, &w, &dec);
      h[16] = static_cast<char>(w);
      h[17] = static_cast<char>(dec);
      v.resize(8);
      put_le_double(v.data(), *d);
    } else {
      const Date& dt = std::get<Date>(value);
      h[11] = static_cast<char>(0xC4);
      h[16] = 8;
      v.resize(8);
      put_le_double(v.data(), dt.empty() ? 0.0 : static_cast<double>(julian_day(dt)));
    }
    out.append(h, kHeader);
    out += v;
  }
  out += kEndMark;
  *bytes = std::move(out);
  return Status::Ok();
}

Status decode_mem_file(std::string_view bytes, const std::string& file_name, MemVariables* out) {
  MemVariables vars;
  size_t pos = 0;
  auto damaged = [&](const std::string& what) { return Status::Corrupt(file_name + ": " + what); };
  while (pos < bytes.size() && bytes[pos] != kEndMark && bytes.size() - pos >= kHeader) {
    const char* h = bytes.data() + pos;
    const void* zero = std::memchr(h, '\0', 11);
    if (zero == nullptr) return damaged("variable name without an end");
    std::string name(h, static_cast<size_t>(static_cast<const char*>(zero) - h));
    if (!valid_name(name)) return damaged("bad variable name at byte " + std::to_string(pos));
    const char type = static_cast<char>(static_cast<unsigned char>(h[11]) & 0x7F);
    const unsigned len16 = get_le16(h + 16);
    size_t value_len = 0;
    switch (type) {
      case 'C':
        if (len16 == 0) return damaged("variable " + name + ": bad length");
        value_len = len16;
        break;
      case 'L':
        if (static_cast<unsigned char>(h[16]) != 1) return damaged("variable " + name + ": bad length");
        value_len = 1;
        break;
      case 'N':
      case 'D': value_len = 8; break;
      default: return damaged("variable " + name + ": bad type");
    }
    pos += kHeader;
    if (bytes.size() - pos < value_len) return damaged("variable " + name + " runs past the end of the file");
    const char* v = bytes.data() + pos;
    MemValue value;
    switch (type) {
      case 'C': {
        std::string_view s(v, value_len - 1);
        size_t nul = s.find('\0');
        value = std::string(s.substr(0, nul));
        break;
      }
      case 'L': value = v[0] != 0; break;
      case 'N': value = get_le_double(v); break;
      default: {
        double jd = get_le_double(v);
        value = (std::isfinite(jd) && jd >= 1 && jd < 1e8) ? from_julian_day(static_cast<long>(jd)) : Date{};
        break;
      }
    }
    pos += value_len;
    CW_RETURN_IF_ERROR(vars.set(name, std::move(value)));
  }
  *out = std::move(vars);
  return Status::Ok();
}

Status save_mem_file(DataLocation& location, const FileRef& file, const MemVariables& vars, std::string_view pattern,
                     OpenErrorHandler* open_errors) {
  FileRef ref{file.drive, file_with_extension(file.name)};
  std::string bytes;
  CW_RETURN_IF_ERROR(encode_mem_file(vars, pattern, &bytes));
  return write_whole_file(location, ref, bytes, open_errors);
}

Status restore_mem_file(DataLocation& location, const FileRef& file, MemVariables* out,
                        OpenErrorHandler* open_errors) {
  FileRef ref{file.drive, file_with_extension(file.name)};
  std::string bytes;
  CW_RETURN_IF_ERROR(
      read_whole_file(location, ref, &bytes, open_errors, 1u << 20, "too large for a memory-variable file"));
  return decode_mem_file(bytes, ref.name, out);
}

}  // namespace cw::data
