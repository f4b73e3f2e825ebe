#pragma once
// Whole-file writes that a crash cannot leave half done: the new contents go
// to a scratch file beside the target (beside_path), which is synced and then
// renamed over the target, and the folder is synced so that the rename
// itself survives. A crash leaves the old file or the new one.
#include <functional>
#include <string>

#include "data/file_system.h"
#include "data/status.h"

namespace cw::data {

// `fill` writes the new contents into the scratch file. On a failure before
// the rename the scratch file is removed and the target is left as it was;
// *replaced (may be null) tells whether the rename was done, which is so
// when only the folder sync after it failed.
Status write_file_atomically(FileSystem& fs, const std::string& path, const std::function<Status(File&)>& fill,
                             bool* replaced = nullptr);

}  // namespace cw::data
