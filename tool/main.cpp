// claimwright-tool: the companion command for a Claimwright data folder.
// Checks and repairs the files, exports an estimate or the standard cost
// codes for a spreadsheet, loads a price list, turns a printed report into
// a PDF, backs the data up and restores it. The parsing of the command line
// is here; each subcommand lives in tool/commands.h.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cctype>
#include <exception>
#include <iostream>
#include <string>

#include "tool/commands.h"
#include "tool/postgres/postgres_database.h"

namespace {

using namespace cw::tool;

// Declares all options, parses once, then hands the filled option struct to the command that was
// named. The library writes parsed values straight into the variables bound here, so they must
// outlive app.parse, and whatever combines several of them, such as the folder to check, is
// settled only after it. The return value is the exit code of the process.
int run(int argc, char** argv) {
  CLI::App app{"Works on the data folder of Claimwright: checks its files, exports estimates and cost codes,\n"
               "imports a price list, and turns printed reports into PDF.",
               "claimwright-tool"};
  // Exactly one subcommand has to be given; the dispatch at the end relies on this.
  app.require_subcommand(1);
  // Lets an option of the main command stand after the subcommand, as in "check --data DIR".
  // Subcommands copy this setting when they are created, so it must come before the first
  // add_subcommand.
  app.fallthrough();
  app.set_version_flag("--version", std::string("claimwright-tool ") + CW_VERSION, "Show the version and exit");
  std::string data_folder = ".";
  app.add_option("--data", data_folder,
                 "The folder the program is started in (default: the current directory); when its settings "
                 "put the data on drive B:, the data is in its folder B")
      ->type_name("DIR");

  CheckOptions check;
  CLI::App* check_cmd = app.add_subcommand(
      "check", "Check every table and index of the data location and the settings file; one line per file");
  // Kept apart from data_folder so that the dispatch can tell whether the subcommand got a DIR of
  // its own.
  std::string check_folder;
  check_cmd->add_option("DIR", check_folder, "The folder to check (same as --data)");
  check_cmd->add_flag("--repair", check.repair,
                      "Rebuild damaged or outdated indexes from their tables; table records are never changed");

  ExportOptions exp;
  CLI::App* export_cmd = app.add_subcommand(
      "export",
      "Write an estimate (its lines, phase totals and summary) or the standard cost codes as CSV, JSON or an xlsx "
      "workbook");
  export_cmd->add_option("WHAT", exp.what, "An estimate number, or the word codes for the standard cost codes")
      ->required();
  // Bound as text and turned into an ExportFormat after parsing; the initial csv stays when the
  // option is absent.
  std::string format = "csv";
  export_cmd->add_option("--format", format, "csv (default), json or xlsx (a workbook; needs -o)")
      ->type_name("FORMAT")
      ->check(CLI::IsMember({"csv", "json", "xlsx"}, CLI::ignore_case));
  export_cmd->add_option("-o,--output", exp.output, "The file to write (default: standard output)")
      ->type_name("FILE");
  export_cmd->add_flag("--bom", exp.bom,
                       "Start CSV on standard output with the UTF-8 byte order mark too (a CSV file written with -o "
                       "always starts with it, so spreadsheets open it with its accents right)");

  ImportOptions imp;
  CLI::App* import_cmd = app.add_subcommand(
      "import-codes",
      "Load a price list (CSV or an xlsx workbook: costcode, trade, descript, unit, unitcost) into the standard "
      "cost codes");
  import_cmd
      ->add_option("FILE", imp.file,
                   "The price list: CSV in UTF-8 (with or without the byte order mark) or Windows-1252, or an xlsx "
                   "workbook")
      ->required()
      ->check(CLI::ExistingFile);
  import_cmd->add_option("--sheet", imp.sheet, "The sheet of a workbook to read (default: the first)")
      ->type_name("NAME");
  import_cmd->add_flag("--pad-codes", imp.pad_codes,
                       "Pad all-digit cost codes shorter than the table's codes with leading zeros (a spreadsheet "
                       "turned 0150 into 150), instead of refusing them");
  // With neither flag given both stay false, which means merge.
  bool merge_flag = false, replace_flag = false;
  CLI::Option* merge =
      import_cmd->add_flag("--merge", merge_flag, "Update the codes that exist and add the new ones (default)");
  CLI::Option* replace = import_cmd->add_flag("--replace", replace_flag, "Make the cost code table exactly the file");
  // The exclusion holds in both directions: --merge together with --replace is refused during
  // parsing, whichever comes first.
  merge->excludes(replace);

  PdfOptions pdf;
  CLI::App* pdf_cmd = app.add_subcommand("pdf", "Render a report printed to a .PRN file as a PDF, a page per sheet");
  pdf_cmd->add_option("REPORT", pdf.report, "The .PRN file")->required()->check(CLI::ExistingFile);
  pdf_cmd->add_option("-o,--output", pdf.output, "The PDF to write (default: the report's name with .pdf)")
      ->type_name("FILE");
  // The bool is turned into a Paper value at dispatch. estimate-pdf has a separate one, since each
  // subcommand owns its --a4.
  bool a4 = false;
  pdf_cmd->add_flag("--a4", a4, "A4 paper instead of US Letter");

  PublishOptions pub;
  CLI::App* publish_cmd = app.add_subcommand(
      "publish",
      "Publish the register, trades, cost codes and estimates into the office's PostgreSQL database");
  publish_cmd->add_option("ESTNO", pub.estimates, "The estimates to publish (default: every one of the register)");
  publish_cmd->add_option("--db", pub.database,
                          "A connection URI (postgresql://...) or string (\"host=... dbname=...\"); without it "
                          "the PGHOST, PGDATABASE, ... variables, ~/.pgpass and the service file decide")
      ->type_name("TARGET");
  // Kept in a variable because --status below names it as the option it cannot be combined with,
  // so a run that only compares cannot also be asked to create tables.
  CLI::Option* init_flag =
      publish_cmd->add_flag("--init", pub.init, "Create the database's Claimwright tables, or bring them up to date, first");
  publish_cmd->add_flag("--status", pub.status,
                        "Only compare: what is new, changed or gone in the folder against the database")
      ->excludes(init_flag);
  EstimatePdfOptions estimate_pdf;
  CLI::App* estimate_pdf_cmd = app.add_subcommand(
      "estimate-pdf",
      "Typeset an estimate as a PDF for mailing: identification, lines by phase with notes, recap by trade, summary");
  estimate_pdf_cmd->add_option("ESTNO", estimate_pdf.estimate, "The estimate number")->required();
  estimate_pdf_cmd->add_option("-o,--output", estimate_pdf.output,
                               "The PDF to write (default: the estimate number with .pdf; - for standard output)")
      ->type_name("FILE");
  bool estimate_a4 = false;
  estimate_pdf_cmd->add_flag("--a4", estimate_a4, "A4 paper instead of US Letter");

  BackupOptions backup;
  CLI::App* backup_cmd = app.add_subcommand(
      "backup", "Write the whole data location into one archive (tar with zstd) with a manifest of every file");
  backup_cmd->add_option("-o,--output", backup.output,
                         "The archive to write (default: backups/claimwright-DATE-TIME.tar.zst in the folder)")
      ->type_name("FILE");
  // PositiveNumber refuses 0 and negative numbers during parsing, so a request to keep no backup
  // at all does not reach backup_command.
  backup_cmd->add_option("--keep", backup.keep, "Then remove all but the newest N backups beside it")
      ->type_name("N")
      ->check(CLI::PositiveNumber);

  RestoreOptions restore;
  CLI::App* restore_cmd = app.add_subcommand(
      "restore", "Check a backup against its manifest, restore it into an empty folder, then check the files");
  restore_cmd->add_option("FILE", restore.archive, "The backup archive")->required()->check(CLI::ExistingFile);
  restore_cmd->add_flag("--force", restore.force,
                        "Restore over a data location, after putting its files aside in a dated folder");

  SalvageOptions salvage;
  CLI::App* salvage_cmd = app.add_subcommand(
      "salvage", "Copy every whole record of a damaged table into a new table with its index; the damaged one is "
                 "only read");
  salvage_cmd->add_option("TABLE", salvage.table, "The damaged table's file (.dbf)")->required();
  salvage_cmd->add_option("-o,--output", salvage.output,
                          "The new table (default: the same name in the folder salvaged beside the table)")
      ->type_name("NEW");

  // Requests for help and the version leave the parser as exceptions too, not only mistakes, so
  // the handlers must tell them apart by type and exit code.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // --version arrives here with exit code 0 and is printed by the library as a success. Any
    // other code is a mistake on the command line; it gets the tool's own message form and
    // kExitUsage in place of the library's code.
    if (e.get_exit_code() == 0) return app.exit(e);
    std::cerr << "claimwright-tool: " << e.what() << "\n";
    std::cerr << "Run with --help for more information.\n";
    return kExitUsage;
  }

  if (check_cmd->parsed()) {
    // The subcommand's DIR wins over --data: "--data A check B" checks B.
    check.folder = check_folder.empty() ? data_folder : check_folder;
    // Both streams have to be terminals; redirecting either one, as in "check > log", turns
    // progress off.
    check.progress = isatty(STDERR_FILENO) && isatty(STDOUT_FILENO);
    return check_command(check, std::cout, std::cerr);
  }
  if (export_cmd->parsed()) {
    exp.folder = data_folder;
    // The IsMember check accepts XLSX or Json but leaves the text as it was typed, so it is
    // lowered before the comparisons below. The cast to unsigned char is needed because tolower is
    // undefined for negative values.
    for (char& c : format) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The last branch can stand for csv alone because parsing let no fourth word through.
    exp.format = format == "json" ? ExportFormat::kJson : format == "xlsx" ? ExportFormat::kXlsx : ExportFormat::kCsv;
    return export_command(exp, std::cerr);
  }
  if (import_cmd->parsed()) {
    imp.folder = data_folder;
    // replace_flag decides alone: --merge and no flag at all both give kMerge.
    imp.mode = replace_flag ? ImportMode::kReplace : ImportMode::kMerge;
    return import_codes_command(imp, std::cout, std::cerr);
  }
  if (publish_cmd->parsed()) {
    pub.folder = data_folder;
    pub.password_in_target = postgres::target_has_password(pub.database);
    // The connector is passed as a function and not called here, so opening the connection is left
    // to publish_command.
    return publish_command(pub, postgres::connect, std::cout, std::cerr);
  }
  // The option structs below hold only a pointer to this clock; it lives until run returns, which
  // is after the command has finished.
  cw::SystemClock clock;
  if (backup_cmd->parsed()) {
    backup.folder = data_folder;
    backup.clock = &clock;
    return backup_command(backup, std::cout, std::cerr);
  }
  if (restore_cmd->parsed()) {
    restore.folder = data_folder;
    restore.clock = &clock;
    return restore_command(restore, std::cout, std::cerr);
  }
  if (salvage_cmd->parsed()) {
    // data_folder is not handed on: the table is named by its own path, so --data has no effect on
    // salvage.
    salvage.clock = &clock;
    return salvage_command(salvage, std::cout, std::cerr);
  }
  if (estimate_pdf_cmd->parsed()) {
    estimate_pdf.folder = data_folder;
    estimate_pdf.paper = estimate_a4 ? cw::reports::pdf::Paper::kA4 : cw::reports::pdf::Paper::kLetter;
    return estimate_pdf_command(estimate_pdf, std::cerr);
  }
  // No test is needed here: one subcommand was required and all the others have returned above, so
  // this is pdf. A new subcommand needs its own branch before this point, or it would run as pdf.
  pdf.paper = a4 ? cw::reports::pdf::Paper::kA4 : cw::reports::pdf::Paper::kLetter;
  return pdf_command(pdf, std::cerr);
}

}  // namespace

// Turns a standard exception that escapes run, such as a failed allocation, into a message and
// kExitFailed instead of an abrupt termination. Mistakes on the command line do not get this far,
// as run handles them itself.
int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "claimwright-tool: " << e.what() << "\n";
    return kExitFailed;
  }
}
