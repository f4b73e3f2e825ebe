#pragma once
// The two ways the program ends other than Quit. Both unwind to the top of
// the program, which restores the terminal.
#include <stdexcept>
#include <string>

namespace cw {

// An error no module handles: reported on row 0 as
// "Proc NAME line 0, description", then the program ends.
struct FatalError : std::runtime_error {
  FatalError(std::string proc_name, std::string desc)
      : std::runtime_error("Proc " + proc_name + " line 0, " + desc),
        proc(std::move(proc_name)),
        description(std::move(desc)) {}
  std::string proc;
  std::string description;
};

// The user chose to end the program (N at a "Retry? (Y/N)" prompt).
struct ProgramEnd : std::runtime_error {
  ProgramEnd() : std::runtime_error("program ended by the user") {}
};

}  // namespace cw
