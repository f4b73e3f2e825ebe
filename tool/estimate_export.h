#pragma once
// One estimate for a spreadsheet or another program: its identification
// from the register, its lines in index order with the three amounts of
// each, the phase totals and the summary's figures, all computed by the
// code that prints the estimate summary (figures/estimate_figures.h), so
// every amount equals the printed one to the cent.
//
// The estimate streams past a sink one line at a time, so an export of a
// million lines keeps no more in memory than a few lines and the phase
// totals.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/status.h"
#include "data/table_layout.h"
#include "figures/estimate_figures.h"
#include "tool/data_session.h"
#include "tool/output_file.h"

namespace cw::tool {

// A field's value as exported: text (UTF-8, trailing blanks dropped), a
// number with the field's decimals, or a date as YYYY-MM-DD ("" when
// empty).
struct ExportValue {
  std::string name;  // the field name in lower case
  char type = data::kCharField;
  std::string text;  // texts and dates; numbers as written with their decimals
  double number = 0;
  int decimals = 0;  // of a number
  int width = 0;     // of the field
};

struct ExportLine {
  std::vector<ExportValue> fields;  // the estimate table's fields, in their order
  LineAmounts amounts;
};

// What comes before the lines.
struct EstimateHead {
  std::string number;                       // the estimate number, trailing blanks dropped
  bool registered = false;                  // the register has a record for it
  std::vector<ExportValue> identification;  // the register's fields (blank when not registered)
  figures::RegisterFigures register_figures;  // overhead and profit percent, deductible
};

// Receives an estimate in order: the head, every line in index order with
// each phase's totals as the phase ends (after its last line), then the
// summary's figures.
class EstimateSink {
 public:
  virtual ~EstimateSink() = default;
  virtual data::Status begin(const EstimateHead& head) = 0;
  virtual data::Status line(const ExportLine& line) = 0;
  virtual data::Status phase(const figures::PhaseRun& phase) = 0;
  virtual data::Status end(const figures::SummaryFigures& figures) = 0;
};

// Reads estimate `number` (upper-cased, as estimate numbers are stored)
// into `sink`.
data::Status read_estimate_export(DataSession& session, const std::string& number, EstimateSink& sink);

// The field names of an estimate's lines, in lower case, in their order.
const std::vector<std::string>& line_columns();

// CSV, one table under one header row: the column `record` tells each
// row's kind (identification, line, phase, total, overhead, profit,
// subtotal, deductible, net); identification rows fill `field` and `value`,
// the others the line's columns and the three amounts. The phase rows
// follow the lines.
std::unique_ptr<EstimateSink> csv_estimate_writer(OutputStream& out);
// JSON: estimate, registered, identification, lines, phases, summary.
std::unique_ptr<EstimateSink> json_estimate_writer(OutputStream& out);

}  // namespace cw::tool
