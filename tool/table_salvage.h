#pragma once
// Salvaging a damaged table: its records are read one by one, through the
// data engine's reader of damaged files (DbfFile::open_damaged), and every
// record that is whole is written into a new table with the same fields,
// whose index is then built as the program builds it. A record is whole when
// its deletion flag is a blank or '*' and each field holds text of its type:
// character fields no control bytes, numeric fields a number (or blanks),
// date fields YYYYMMDD of a real date (or blanks), logical fields one of
// T F Y N ? or a blank. The damaged file is only read.
//
// What the header says is trusted no further than it fits the file: the
// records are read as far as the file holds whole ones (a count past the
// end of the file, and records written after the counted ones, are
// reported), and when the header length does not fit the fields, the
// records are read from where they lie (the offset at which the most
// records are whole).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "data/status.h"
#include "data/table_layout.h"

namespace cw::tool {

struct SalvageResult {
  uint32_t kept = 0;
  uint32_t kept_marked_deleted = 0;  // of them
  uint32_t not_kept = 0;
  // "record 12: ..." for the records not kept (the first few hundred).
  std::vector<std::string> not_kept_lines;
  bool more_not_kept = false;  // not every such record has its line
  // What the header said that the file did not bear out.
  std::vector<std::string> header_notes;
  std::string table_written;
  std::string index_written;  // "" when the table has no index of its own
  std::string index_problem;  // why the index could not be built, "" when it was
};

// Why `text` is not a value of field `f`; "" when it is.
std::string field_fault(const data::FieldDef& f, std::string_view text);

// Salvages the table at `table_path` into `output_path` (a .dbf path whose
// base name is a valid table name; its folder must exist). Refuses an
// output that is the damaged table.
data::Status salvage_table(const std::string& table_path, const std::string& output_path, const Clock& clock,
                           SalvageResult* result);

}  // namespace cw::tool
