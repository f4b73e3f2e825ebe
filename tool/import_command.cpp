/*
 * Loads a price list into the cost code table of a data folder. The file is read before the folder
 * is opened; its rows are then parsed against the width of the table's codes, and only a list
 * without problems reaches import_price_list. From the opening of the session on, one status runs
 * through the steps, so the first failure skips the rest and ends in the report at the bottom.
 */
#include "tool/commands.h"
#include "tool/cost_codes.h"
#include "tool/data_session.h"
#include "tool/output_file.h"
#include "tool/price_list_file.h"

namespace cw::tool {

int import_codes_command(const ImportOptions& options, std::ostream& out, std::ostream& err) {
  PriceListFile file;
  data::Status st = read_price_list_file(options.file, options.sheet, &file);
  if (!st.ok()) {
    err << "claimwright-tool: cannot read " << options.file << ": " << st.message() << "\n";
    return kExitFailed;
  }
  std::unique_ptr<DataSession> session;
  st = DataSession::open(options.folder, false, &session);
  if (st.ok()) out << options.file << ": read as " << file.read_as << "\n";
  // The table's codes tell the width a shortened code lost.
  const PriceListMode mode = options.mode == ImportMode::kReplace ? PriceListMode::kReplace : PriceListMode::kMerge;
  PriceListChecks checks;
  checks.pad_codes = options.pad_codes;
  if (st.ok()) st = cost_code_width(*session, &checks.code_width);
  if (st.ok()) {
    std::vector<CostCodeRow> rows;
    std::vector<std::string> problems;
    parse_price_list_rows(file.rows, &rows, &problems, mode, checks);
    // Every problem is printed, and a single one refuses the whole file, because this return comes
    // before the table is touched.
    if (!problems.empty()) {
      for (const auto& p : problems) err << options.file << ": " << p << "\n";
      err << "claimwright-tool: nothing was imported; the cost codes are unchanged\n";
      return kExitFailed;
    }
    ImportResult result;
    st = import_price_list(*session, rows, mode, &result);
    if (st.ok()) {
      out << "ES_COSTH.dbf: ";
      if (options.mode == ImportMode::kReplace) {
        out << result.added << " cost codes from the file replace the " << result.removed << " there were";
      } else {
        out << result.updated << " cost codes updated, " << result.added << " added";
      }
      out << "; " << result.total << " in the table\n";
    }
  }
  // When opening failed there may be no session to ask, so the status is then reported as it came.
  if (session) st = session->where(st);
  if (!st.ok()) {
    err << "claimwright-tool: " << st.message() << "\n";
    err << "claimwright-tool: nothing was imported; the cost codes are unchanged\n";
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace cw::tool
