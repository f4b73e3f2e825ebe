#pragma once
// The user's settings, kept in OWNER.MEM: where the data lives, the two
// company lines at the top of every report, and whether the detail report
// prints cost codes. The setup dialog writes them; start-up restores them;
// the reports read them.
#include <string>

#include "data/mem_file.h"

namespace cw::data {

// Each is kept in OWNER.MEM under the variable named in its comment.
struct Settings {
  // X_HARD: true for a hard disk or one floppy (the data in the current
  // directory), false for the data on the second floppy (drive B).
  bool data_on_hard_disk = true;
  std::string company = std::string(32, ' ');             // X_COMP: company or user name, report row 1
  std::string second_header_line = std::string(32, ' ');  // X_LINE: second report header line
  bool prints_cost_codes = false;                         // X_CODE: the detail report prints cost codes
};

// The name of the settings file, in the folder the program is started in.
inline constexpr const char* kSettingsFile = "OWNER.MEM";

// Takes the settings from the variables restored from OWNER.MEM; a setting
// the file does not hold keeps its value in *settings.
void settings_from_variables(const MemVariables& vars, Settings* settings);

// What keeps the variables from being the four settings, each with its
// type ("lacks the setting X_CODE; the setting X_HARD is not a yes/no
// value"); "" when they are.
std::string settings_problems(const MemVariables& vars);

}  // namespace cw::data
