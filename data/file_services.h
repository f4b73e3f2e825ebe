#pragma once
// Whole-file services: copy, erase, existence test. Names are looked up
// without regard to case (data/data_location.h) and carry an optional drive.
#include "data/data_location.h"
#include "data/open_error.h"
#include "data/status.h"

namespace cw::data {

// Byte copy of `from` to `to`. The copy is written beside the target and
// renamed into place, so a crash leaves the old target or the whole copy.
// Opening the source or creating the target raises the open-error prompt
// (`open_errors`, may be null).
Status copy_file(DataLocation& location, const FileRef& from, const FileRef& to,
                 OpenErrorHandler* open_errors = nullptr);

// Removes the file and syncs its folder, so that a power cut cannot bring
// it back; a file that is not there is passed over (Ok).
Status erase_file(DataLocation& location, const FileRef& file);

// True when the file is there (false too when its drive is not ready).
bool file_exists(DataLocation& location, const FileRef& file);

}  // namespace cw::data
