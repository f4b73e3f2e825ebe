#pragma once
// One estimate for a spreadsheet or another program: its identification
// from the register, its lines in index order with the three amounts of
// each, the phase totals and the summary's figures, all computed by the
// code that prints the estimate summary (figures/estimate_figures.h), so
// every amount equals the printed one to the cent.
#include <string>
#include <utility>
#include <vector>

#include "data/status.h"
#include "data/table_layout.h"
#include "figures/estimate_figures.h"
#include "tool/data_session.h"

namespace cw::tool {

// A field's value as exported: text (UTF-8, trailing blanks dropped), a
// number with the field's decimals, or a date as YYYY-MM-DD ("" when
// empty).
struct ExportValue {
  std::string name;  // the field name in lower case
  char type = data::kCharField;
  std::string text;  // texts and dates; numbers as written with their decimals
  double number = 0;
};

struct ExportLine {
  std::vector<ExportValue> fields;  // the estimate table's fields, in their order
  LineAmounts amounts;
};

struct EstimateExport {
  std::string number;                       // the estimate number, trailing blanks dropped
  bool registered = false;                  // the register has a record for it
  std::vector<ExportValue> identification;  // the register's fields (blank when not registered)
  figures::RegisterFigures register_figures;  // overhead and profit percent, deductible
  std::vector<ExportLine> lines;
  std::vector<figures::PhaseRun> phases;
  figures::SummaryFigures figures;
};

// Reads estimate `number` (upper-cased, as estimate numbers are stored).
data::Status read_estimate_export(DataSession& session, const std::string& number, EstimateExport* out);

// CSV, one table under one header row: the column `record` tells each
// row's kind (identification, line, phase, total, overhead, profit,
// subtotal, deductible, net); identification rows fill `field` and `value`,
// the others the line's columns and the three amounts.
std::string estimate_csv(const EstimateExport& e);
std::string estimate_json(const EstimateExport& e);

}  // namespace cw::tool
