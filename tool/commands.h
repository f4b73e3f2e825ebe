#pragma once
// The subcommands of claimwright-tool. Each writes its result to `out` (or
// to the file it was given), its complaints to `err`, and returns the exit
// status: 0 done (for check: every file whole), 1 failed or damage found.
#include <ostream>
#include <string>
#include <vector>

#include "base/clock.h"
#include "reports/pdf/pdf_render.h"
#include "tool/office_database.h"

namespace cw::tool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct PdfOptions {
  std::string report;  // the .PRN file
  std::string output;  // "" for the report's name with .pdf
  reports::pdf::Paper paper = reports::pdf::Paper::kLetter;
};
int pdf_command(const PdfOptions& options, std::ostream& err);

struct CheckOptions {
  std::string folder = ".";
  bool repair = false;
  bool progress = false;  // draw a progress bar on `err` (a terminal)
};
int check_command(const CheckOptions& options, std::ostream& out, std::ostream& err);

enum class ExportFormat { kCsv, kJson, kXlsx };
struct ExportOptions {
  std::string folder = ".";
  std::string what;  // an estimate number, or "codes"
  ExportFormat format = ExportFormat::kCsv;
  std::string output = "-";
  bool bom = false;  // the byte order mark on standard output too (a CSV file always has it)
};
int export_command(const ExportOptions& options, std::ostream& err);

enum class ImportMode { kMerge, kReplace };
struct ImportOptions {
  std::string folder = ".";
  std::string file;
  ImportMode mode = ImportMode::kMerge;
  std::string sheet;       // of a workbook; "" for the first
  bool pad_codes = false;  // pad all-digit codes a spreadsheet shortened
};
int import_codes_command(const ImportOptions& options, std::ostream& out, std::ostream& err);

struct PublishOptions {
  std::string folder = ".";
  std::string database;                // --db: a URI or connection string; "" for the client's defaults
  bool password_in_target = false;     // --db carries a password (warned about, never shown)
  std::vector<std::string> estimates;  // the chosen ones; empty for all
  bool init = false;                   // create or migrate the schema first
  bool status = false;                 // only compare the folder with the database
};
int publish_command(const PublishOptions& options, const DatabaseConnector& connect, std::ostream& out,
                    std::ostream& err);
struct EstimatePdfOptions {
  std::string folder = ".";
  std::string estimate;  // the estimate number
  std::string output;    // "" for the estimate number with .pdf; "-" for standard output
  reports::pdf::Paper paper = reports::pdf::Paper::kLetter;
};
int estimate_pdf_command(const EstimatePdfOptions& options, std::ostream& err);

struct BackupOptions {
  std::string folder = ".";
  std::string output;  // "" for backups/claimwright-DATE-TIME.tar.zst in the folder
  size_t keep = 0;     // above 0: remove all but the newest `keep` backups beside it
  const Clock* clock = nullptr;
};
int backup_command(const BackupOptions& options, std::ostream& out, std::ostream& err);

struct RestoreOptions {
  std::string archive;
  std::string folder = ".";
  bool force = false;  // restore over a data location, its files put aside first
  const Clock* clock = nullptr;
};
int restore_command(const RestoreOptions& options, std::ostream& out, std::ostream& err);

struct SalvageOptions {
  std::string table;   // the damaged table's file
  std::string output;  // "" for the folder salvaged beside it, under the same name
  const Clock* clock = nullptr;
};
int salvage_command(const SalvageOptions& options, std::ostream& out, std::ostream& err);

}  // namespace cw::tool
