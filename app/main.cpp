// Claimwright: starts the program on the terminal, in the current folder.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/run.h"
#include "base/clock.h"
#include "data/file_system.h"
#include "data/folder_lock.h"
#include "reports/spooler/spooler_device.h"
#include "ui/term/terminal_console.h"

// Exit status is 0 for --version, --help and a run that ends normally, 2 for refused arguments, a
// folder lock that was not acquired or a TerminalError, and 1 for a lost terminal, another
// exception or an error reported by run_program.
int main(int argc, char** argv) {
  // Both options count only when they stand alone: "--help --version" makes argc 3 and falls
  // through to the refusal below.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("claimwright %s\n", CW_VERSION);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::printf(
        "Usage: claimwright\n"
        "Prepares repair estimates for insurance damage claims and prints them, on an 80x25 terminal.\n"
        "It takes no arguments and keeps its data in the folder it is started in.\n"
        "  --help     show this and exit\n"
        "  --version  show the version and exit\n"
        "More in man claimwright; claimwright-tool works on the same data folder.\n");
    return 0;
  }
  if (argc > 1) {
    std::fprintf(stderr, "claimwright takes no arguments; it keeps its data in the folder it is started in.\n");
    return 2;
  }
  // One copy per data folder: a second one says so and ends before it
  // touches a file or the terminal.
  std::unique_ptr<cw::data::FolderLock> lock;
  // The lock is declared ahead of the terminal and the run, so it is held until main returns,
  // after both have ended.
  if (cw::data::Status st = cw::data::FolderLock::acquire(".", &lock); !st.ok()) {
    std::fprintf(stderr, "claimwright: %s\n", st.message().c_str());
    return 2;
  }
  cw::SystemClock clock;
  cw::data::PosixFileSystem fs;
  cw::reports::SpoolerDevice printer;  // the user's default print destination
  int status = 0;
  std::string fatal_report;
  std::vector<std::string> fatal_hint;
  // The terminal lives inside the try block, so it is destroyed before a handler or the code below
  // writes to standard error. The report strings are declared outside it to outlive it.
  try {
    cw::term::TerminalConsole terminal(clock);
    status = cw::app::run_program(terminal.console, clock, fs, ".", printer, &fatal_report, &fatal_hint);
  } catch (const cw::term::TerminalError& e) {
    std::fprintf(stderr, "claimwright: %s\n", e.what());
    return 2;
  } catch (const cw::term::TerminalLost&) {
    // Ends without a message, unlike the other two handlers.
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "claimwright: %s\n", e.what());
    return 1;
  }
  if (!fatal_report.empty()) std::fprintf(stderr, "claimwright: %s\n", fatal_report.c_str());
  for (const auto& line : fatal_hint) std::fprintf(stderr, "claimwright: %s\n", line.c_str());
  return status;
}
