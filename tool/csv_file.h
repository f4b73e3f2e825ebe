#pragma once
// CSV text as RFC 4180 has it (fields separated by commas, quoted with '"'
// when they hold a comma, a quote or a line break, rows ended by CR LF),
// read and written with libcsv. Fields are taken exactly as they stand:
// blanks around a field are part of it.
//
// A spreadsheet runs a cell that begins with '=', '+', '-' or '@' (or a tab
// or a carriage return before one) as a formula. The writer keeps such a
// text a text by putting an apostrophe before it, the guard spreadsheets
// themselves use; a plain decimal number ("-12.50") is a number and is
// written as it is. csv_text_value takes the guard off again.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "data/status.h"

namespace cw::tool {

struct CsvRow {
  size_t line = 0;  // the line of the file the row starts on (1-based)
  std::vector<std::string> fields;
};

// Every row of `text`; blank lines are passed over. A leading UTF-8 byte
// order mark (as spreadsheets write it) is dropped. A quote out of place is
// Status::Invalid naming its line.
data::Status read_csv(std::string_view text, std::vector<CsvRow>* rows);

// The text a cell stands for: a cell written by CsvWriter with the formula
// guard loses its apostrophe; every other cell is its text.
std::string csv_text_value(std::string_view cell);

class CsvWriter {
 public:
  // One row; a text that a spreadsheet would run as a formula is guarded.
  void row(const std::vector<std::string>& fields);
  const std::string& text() const { return text_; }
  // Forgets the rows written so far (after they were handed on).
  void clear() { text_.clear(); }

 private:
  std::string text_;
};

}  // namespace cw::tool
