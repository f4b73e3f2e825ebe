#pragma once
// The values of one estimate line as the line screens work on them: the
// form's working copies, the delete display and the replicate action. Texts
// are kept at their field widths, so an entry field is as wide as its field.
#include <string>

#include "data/record.h"
#include "data/status.h"
#include "data/table.h"

namespace cw::estimate {

// Field widths of the estimate detail table.
inline constexpr size_t kPhaseWidth = 2, kPhaseDescWidth = 24, kCostcodeWidth = 4, kTradeWidth = 2,
                        kDescriptWidth = 40, kComputeWidth = 1, kUnitWidth = 3, kNotesWidth = 65;

struct LineValues {
  std::string phase = std::string(kPhaseWidth, ' ');            // MPHASE
  std::string phase_desc = std::string(kPhaseDescWidth, ' ');   // MPHASEDESC
  std::string costcode = std::string(kCostcodeWidth, ' ');      // MCOST
  std::string trade = std::string(kTradeWidth, ' ');            // MTRADE
  std::string descript = std::string(kDescriptWidth, ' ');      // MDESCRIPT
  double length = 0, width = 0, height = 0;                      // MLENGTH, MWIDTH, MHEIGHT
  std::string compute = std::string(kComputeWidth, ' ');        // MCOMPUTE: "1"-"5" or blank
  double qty = 0;                                                // MQTY
  std::string unit = std::string(kUnitWidth, ' ');              // MUNIT
  double unitcost = 0;                                           // MUNITCOST
  double deprec = 0;                                             // MDEPREC, whole percent
  std::string notes = std::string(kNotesWidth, ' ');            // MNOTES
};

// The fourteen fields of a line (blank and zero past the end of a table).
LineValues read_line(const data::Record& record);

// The fourteen fields of `line` set in `draft`, a record of the estimate
// layout, to be written in one step.
data::Status fill_draft(const LineValues& line, data::RecordDraft& draft);
// A record of the estimate layout holding `line`.
data::RecordDraft line_draft(const LineValues& line, data::Status* status);

// A new line at the end of the table holding all fourteen fields (the
// pointer then stands on it), written in one step: the whole line or, on
// failure, none of it.
data::Status append_line(data::Table& table, const LineValues& line);

}  // namespace cw::estimate
