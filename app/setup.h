#pragma once
// Program setup (the settings dialog and OWNER.MEM) and the reindex
// utilities of the Utilities menu.
#include <string>

#include "app/program.h"

namespace cw::app {

// The "Program setup" dialog: asks where the data lives, the two report
// header lines and whether the detail report prints cost codes; writes
// OWNER.MEM and sets the data location. It cannot be cancelled. The master
// tables are then created where missing only on the first start (see
// ensure_tables).
void setup(Program& p, bool first_start = false);
// INDEXING. Rebuilds the indexes of the four master tables.
void reindex_master_files(Program& p);
// ESTINDEX. Lets the user pick an estimate and rebuilds its index.
void reindex_estimate_file(Program& p);

// The settings file as start-up uses it: looked for in the current
// directory, before any data location is set.
bool settings_file_exists(Program& p);
// False, with the settings untouched, when the file is damaged or does not
// hold the four settings with their types.
bool restore_settings(Program& p);
// "B" for the second floppy, "" for the current directory.
void set_data_drive(Program& p, const std::string& drive);
// Builds missing master indexes and writes SAMPLE when missing or damaged;
// creates missing master tables only on the first start (otherwise a
// missing one is the open-error prompt naming it).
void ensure_tables(Program& p, bool first_start);

}  // namespace cw::app
