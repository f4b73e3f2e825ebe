#pragma once
// File names the data layer accepts. Names come from the program and from
// what the user types (an estimate number becomes a file name), so every name
// is checked before it reaches the file system: it can never name another
// folder or drive. A drive is never part of a name; it is a separate
// argument (see data/data_location.h).
#include <string>
#include <string_view>

#include "data/status.h"

namespace cw::data {

// Longest base name accepted. DOS allowed eight characters; the program's
// own names fit that, but nothing is gained by refusing a longer one.
inline constexpr size_t kMaxBaseName = 64;

// A base name without extension: trailing blanks dropped, then 1 to
// kMaxBaseName letters, digits, '-' and '_'. Anything else ('/', '\\', ':',
// '.', blanks inside, control characters, bytes above 127) is refused with
// Status::Invalid. *clean receives the name without its trailing blanks.
Status check_base_name(std::string_view name, std::string* clean);

// A base name as above, optionally followed by '.' and an extension of one to
// three letters, digits, '-' or '_' ("OWNER.MEM", "REPORT.PRN").
Status check_file_name(std::string_view name, std::string* clean);

// ASCII case-insensitive comparison, as DOS compared file names.
bool equals_ignore_case(std::string_view a, std::string_view b);
std::string to_upper(std::string_view s);

}  // namespace cw::data
