#pragma once
// Whole-file writes that a crash cannot leave half done: the new contents go
// to a scratch file beside the target, which is synced and then renamed over
// the target, and the folder is synced so that the rename itself survives. A
// crash leaves the old file or the new one.
//
// A scratch file is always created new (OpenMode::kCreateNew: never over an
// existing entry, never through a symbolic link) under a name drawn at
// random when it is made, "NAME.XXXXXXXXXXXX.tmp" beside NAME: no one can
// plant a link at it beforehand to have the write land outside the folder,
// or the rename turn the target into such a link.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "data/file_system.h"
#include "data/status.h"

namespace cw::data {

// Creates a scratch file in the folder of `path` as described above; *scratch
// receives its path. A name found taken (by chance) is drawn again.
Status create_scratch_beside(FileSystem& fs, const std::string& path, std::string* scratch,
                             std::unique_ptr<File>* out);

// True for a name create_scratch_beside makes: "NAME." + 12 letters or
// digits + ".tmp".
bool is_scratch_name(std::string_view name);
// Removes the scratch files a crash left in `folder`, for a folder this
// program holds (no write beside is under way there), and syncs the folder
// when it removed any.
Status remove_scratch_files(FileSystem& fs, const std::string& folder);

// `fill` writes the new contents into the scratch file. On a failure before
// the rename the scratch file is removed and the target is left as it was;
// *replaced (may be null) tells whether the rename was done, which is so
// when only the folder sync after it failed.
Status write_file_atomically(FileSystem& fs, const std::string& path, const std::function<Status(File&)>& fill,
                             bool* replaced = nullptr);

}  // namespace cw::data
