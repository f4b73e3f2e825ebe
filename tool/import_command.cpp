#include "tool/commands.h"
#include "tool/cost_codes.h"
#include "tool/data_session.h"
#include "tool/output_file.h"

namespace cw::tool {

int import_codes_command(const ImportOptions& options, std::ostream& out, std::ostream& err) {
  std::string text;
  data::Status st = read_input(options.file, &text);
  if (!st.ok()) {
    err << "claimwright-tool: cannot read " << options.file << ": " << st.message() << "\n";
    return kExitFailed;
  }
  std::vector<CostCodeRow> rows;
  std::vector<std::string> problems;
  const PriceListMode mode = options.mode == ImportMode::kReplace ? PriceListMode::kReplace : PriceListMode::kMerge;
  parse_price_list(text, &rows, &problems, mode);
  if (!problems.empty()) {
    for (const auto& p : problems) err << options.file << ": " << p << "\n";
    err << "claimwright-tool: nothing was imported; the cost codes are unchanged\n";
    return kExitFailed;
  }
  std::unique_ptr<DataSession> session;
  st = DataSession::open(options.folder, false, &session);
  ImportResult result;
  if (st.ok())
    st = import_price_list(*session, rows, mode, &result);
  if (session) st = session->where(st);
  if (!st.ok()) {
    err << "claimwright-tool: " << st.message() << "\n";
    err << "claimwright-tool: nothing was imported; the cost codes are unchanged\n";
    return kExitFailed;
  }
  out << "ES_COSTH.dbf: ";
  if (options.mode == ImportMode::kReplace) {
    out << result.added << " cost codes from the file replace the " << result.removed << " there were";
  } else {
    out << result.updated << " cost codes updated, " << result.added << " added";
  }
  out << "; " << result.total << " in the table\n";
  return kExitOk;
}

}  // namespace cw::tool
