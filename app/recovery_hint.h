#pragma once
// What to do after an error that ended the program: when its report names
// a data file (a table, an index or the settings file), the lines that name
// the file where it is and the command of claimwright-tool that can help.
// The program writes them to its standard error once the terminal is back.
#include <string>
#include <vector>

#include "data/data_location.h"

namespace cw::app {

// `description` is the error's description as reported on row 0. Empty
// when it names no data file.
std::vector<std::string> recovery_hint(const std::string& description, const data::DataLocation& location);

}  // namespace cw::app
