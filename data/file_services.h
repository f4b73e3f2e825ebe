#pragma once
// Whole-file services: read, write, copy, erase, existence test. Names are looked up
// without regard to case (data/data_location.h) and carry an optional drive.
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "data/data_location.h"
#include "data/open_error.h"
#include "data/status.h"

namespace cw::data {

// The whole of `file` into `bytes`, opened under the open-error prompt
// (`open_errors`, may be null): a missing file is NotFound with the DOS
// code 2. A file larger than `max_size` is Status::Corrupt("NAME: " +
// `too_large`), read no further.
Status read_whole_file(DataLocation& location, const FileRef& file, std::string* bytes,
                       OpenErrorHandler* open_errors = nullptr,
                       uint64_t max_size = std::numeric_limits<uint64_t>::max(), std::string_view too_large = {});

// `bytes` as the whole of `file`: written beside it, synced and renamed
// into place, created under the open-error prompt.
Status write_whole_file(DataLocation& location, const FileRef& file, std::string_view bytes,
                        OpenErrorHandler* open_errors = nullptr);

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
