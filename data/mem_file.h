#pragma once
// The memory-variable file (.MEM): named variables saved and restored, as
// the settings file OWNER.MEM keeps the four settings. The byte layout is
// described at the top of mem_file.cpp.
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/date.h"
#include "data/data_location.h"
#include "data/open_error.h"
#include "data/status.h"

namespace cw::data {

// A variable's value: character, numeric, logical or date.
using MemValue = std::variant<std::string, double, bool, Date>;

// Variables by name, in the order they were first created (the order in
// which they are saved). Names are upper case, at most 10 characters.
class MemVariables {
 public:
  // Creates the variable or changes its value (and type). The name is
  // upper-cased; Status::Invalid when it is empty, longer than 10
  // characters or not letters, digits and '_' starting with a letter.
  Status set(std::string_view name, MemValue value);
  const MemValue* get(std::string_view name) const;  // null when none
  bool empty() const { return vars_.empty(); }
  const std::vector<std::pair<std::string, MemValue>>& all() const { return vars_; }

  // Typed reads: the value when the variable exists with that type, else
  // `fallback`.
  std::string text(std::string_view name, std::string fallback = {}) const;
  double number(std::string_view name, double fallback = 0) const;
  bool logical(std::string_view name, bool fallback = false) const;
  Date date(std::string_view name, Date fallback = {}) const;

 private:
  std::vector<std::pair<std::string, MemValue>> vars_;
};

// dBASE's name pattern: '*' any run of characters, '?' any one; case is
// ignored. "X_*" matches X_HARD and x_comp but not XHARD.
bool matches_pattern(std::string_view name, std::string_view pattern);

// The bytes of a .MEM file holding the variables whose names match
// `pattern`, in their order.
Status encode_mem_file(const MemVariables& vars, std::string_view pattern, std::string* bytes);
// Reads the variables of a .MEM file's bytes into *out (cleared first).
// `file_name` names the file in error messages.
Status decode_mem_file(std::string_view bytes, const std::string& file_name, MemVariables* out);

// Writes the variables matching `pattern` to `file` (".MEM" added
// when the name has no extension), replacing it (written beside it and
// renamed). Creating the file raises the open-error prompt.
Status save_mem_file(DataLocation& location, const FileRef& file, const MemVariables& vars,
                     std::string_view pattern, OpenErrorHandler* open_errors = nullptr);
// Reads the variables of `file` into *out. A missing file or
// drive raises the open-error prompt; a damaged file is Status::Corrupt.
Status restore_mem_file(DataLocation& location, const FileRef& file, MemVariables* out,
                        OpenErrorHandler* open_errors = nullptr);

}  // namespace cw::data
