#include <nlohmann/json.hpp>

#include "base/number_format.h"
#include "tool/commands.h"
#include "tool/cost_codes.h"
#include "tool/csv_file.h"
#include "tool/data_session.h"
#include "tool/estimate_export.h"
#include "tool/output_file.h"
#include "tool/text_encoding.h"

namespace cw::tool {

namespace {

std::string cents(double v) {
  std::string s = str_number(v, 20, 2);
  return s.substr(s.find_first_not_of(' '));
}

std::string codes_document(const std::vector<CostCodeRow>& rows, ExportFormat format) {
  if (format == ExportFormat::kJson) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& r : rows) {
      list.push_back({{"costcode", cp437_to_utf8_text(r.costcode)},
                      {"trade", cp437_to_utf8_text(r.trade)},
                      {"descript", cp437_to_utf8_text(r.descript)},
                      {"unit", cp437_to_utf8_text(r.unit)},
                      {"unitcost", r.unitcost}});
    }
    return list.dump(2) + "\n";
  }
  CsvWriter csv;
  csv.row({"costcode", "trade", "descript", "unit", "unitcost"});
  for (const auto& r : rows)
    csv.row({cp437_to_utf8_text(r.costcode), cp437_to_utf8_text(r.trade), cp437_to_utf8_text(r.descript),
             cp437_to_utf8_text(r.unit), cents(r.unitcost)});
  return csv.text();
}

}  // namespace

int export_command(const ExportOptions& options, std::ostream& err) {
  std::unique_ptr<DataSession> session;
  data::Status st = DataSession::open(options.folder, false, &session);
  std::string document;
  if (st.ok() && options.what == "codes") {
    std::vector<CostCodeRow> rows;
    st = read_cost_codes(*session, &rows);
    if (st.ok()) document = codes_document(rows, options.format);
  } else if (st.ok()) {
    EstimateExport estimate;
    st = read_estimate_export(*session, options.what, &estimate);
    if (st.ok()) document = options.format == ExportFormat::kJson ? estimate_json(estimate) : estimate_csv(estimate);
    if (st.ok() && !estimate.registered)
      err << "claimwright-tool: estimate " << estimate.number
          << " has no record in the estimate register: its identification is blank, with no overhead, profit or "
             "deductible (as the estimate summary prints it)\n";
  }
  if (session) st = session->where(st);
  if (st.ok()) st = write_output(options.output, document);
  if (!st.ok()) {
    err << "claimwright-tool: " << st.message() << "\n";
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace cw::tool
