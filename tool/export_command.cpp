/*
 * Runs the export command for the cost codes or for one estimate, as CSV, JSON or a workbook. CSV
 * and JSON go to an output stream, while a workbook is written by file name with a scratch path
 * beside it. The cost codes are read whole and turned into one string, whereas an estimate streams
 * from its tables through RegisterNote into the writer of the chosen format.
 */
#include <nlohmann/json.hpp>

#include "base/number_format.h"
#include "tool/commands.h"
#include "tool/cost_codes.h"
#include "tool/csv_file.h"
#include "tool/data_session.h"
#include "tool/estimate_export.h"
#include "tool/output_file.h"
#include "tool/text_encoding.h"
#include "tool/xlsx_export.h"

namespace cw::tool {

namespace {

using data::Status;

std::string cents(double v) {
  std::string s = str_number(v, 20, 2);
  return s.substr(s.find_first_not_of(' '));
}

// Handles JSON and, for any other format, CSV. Workbooks are dealt with by the caller before this
// point.
std::string codes_document(const std::vector<CostCodeRow>& rows, ExportFormat format) {
  if (format == ExportFormat::kJson) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& r : rows) {
      // The five pairs each begin with a string, so they become one object in the list. The unit
      // cost stays a number here, while the CSV below writes it with two decimals.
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

// CSV to a file opens with the byte order mark; on standard output only
// when asked for.
bool wants_bom(const ExportOptions& options, const OutputStream& out) {
  return options.format == ExportFormat::kCsv && (options.bom || !out.to_standard_output());
}

Status export_codes(DataSession& session, const ExportOptions& options) {
  std::vector<CostCodeRow> rows;
  // The codes are read before the output is opened, so a failed read returns without touching the
  // output.
  CW_RETURN_IF_ERROR(read_cost_codes(session, &rows));
  if (options.format == ExportFormat::kXlsx)
    return write_output_by_name(options.output, [&](const std::string& file, const std::string& scratch) {
      return write_codes_xlsx(file, scratch, rows);
    });
  return write_output_stream(options.output, [&](OutputStream& out) {
    if (wants_bom(options, out)) CW_RETURN_IF_ERROR(out.write(kUtf8Bom));
    return out.write(codes_document(rows, options.format));
  });
}

// Tells the sink's head on to `err` when the estimate has no register record.
class RegisterNote final : public EstimateSink {
 public:
  // Wraps any writer, so the note is the same for all three formats. Both references must outlive
  // this object, and the callers below create the writer first for that reason.
  RegisterNote(EstimateSink& next, std::ostream& err) : next_(next), err_(err) {}
  // The note comes before the head is passed on, and the export then continues as usual: a missing
  // register record is not an error.
  Status begin(const EstimateHead& head) override {
    if (!head.registered)
      err_ << "claimwright-tool: estimate " << head.number
           << " has no record in the estimate register: its identification is blank, with no overhead, profit or "
              "deductible (as the estimate summary prints it)\n";
    return next_.begin(head);
  }
  Status line(const ExportLine& l) override { return next_.line(l); }
  Status phase(const figures::PhaseRun& p) override { return next_.phase(p); }
  Status end(const figures::SummaryFigures& f) override { return next_.end(f); }

 private:
  EstimateSink& next_;
  std::ostream& err_;
};

// Unlike the codes, the estimate is read inside the output's callback, because its lines are
// written as they arrive. A failure while reading therefore comes back as the callback's status.
Status export_estimate(DataSession& session, const ExportOptions& options, std::ostream& err) {
  if (options.format == ExportFormat::kXlsx)
    return write_output_by_name(options.output, [&](const std::string& file, const std::string& scratch) {
      auto writer = xlsx_estimate_writer(file, scratch);
      RegisterNote sink(*writer, err);
      return read_estimate_export(session, options.what, sink);
    });
  return write_output_stream(options.output, [&](OutputStream& out) {
    if (wants_bom(options, out)) CW_RETURN_IF_ERROR(out.write(kUtf8Bom));
    // Created after the byte order mark has gone out, as the mark must be the first bytes of the
    // output.
    auto writer = options.format == ExportFormat::kJson ? json_estimate_writer(out) : csv_estimate_writer(out);
    RegisterNote sink(*writer, err);
    return read_estimate_export(session, options.what, sink);
  });
}

}  // namespace

int export_command(const ExportOptions& options, std::ostream& err) {
  std::unique_ptr<DataSession> session;
  // Opened for reading, which also works while the program has the folder in use. The session then
  // tells so through in_use.
  Status st = DataSession::open_for_reading(options.folder, false, &session);
  if (st.ok() && session->in_use())
    err << "claimwright-tool: the folder is in use by the program: exporting what it has saved (a line being "
           "entered is not in it yet)\n";
  if (st.ok() && options.format == ExportFormat::kXlsx && options.output == "-")
    st = Status::Invalid("a workbook needs a file to go to: -o FILE.xlsx");
  // Only the exact word "codes" selects the cost codes. Anything else is taken as an estimate
  // number.
  if (st.ok()) st = options.what == "codes" ? export_codes(*session, options) : export_estimate(*session, options, err);
  // A session exists only if the folder could be opened, so the status of a failed open is printed
  // unchanged.
  if (session) st = session->where(st);
  if (!st.ok()) {
    err << "claimwright-tool: " << st.message() << "\n";
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace cw::tool
