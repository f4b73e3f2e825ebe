#pragma once
// What a backup holds and where backups go. A backup holds every plain file
// of the start folder (the master tables and indexes, SAMPLE, the estimate
// files, OWNER.MEM and whatever else the user keeps there) and, when the
// settings put the data on drive B:, every plain file of the folder B.
// Folders (the backups themselves, files put aside by a restore) and links
// are left out.
//
// Backups are named after the local time they were taken,
// "claimwright-2026-12-25-1403.tar.zst" ("-2", "-3" added for a second and
// third in the same minute), in the folder "backups" of the start folder
// unless another file is named.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/date.h"
#include "data/status.h"
#include "tool/backup_archive.h"
#include "tool/data_session.h"

namespace cw::tool {

inline constexpr const char* kBackupFolder = "backups";

// "2026-12-25-1403", the time in names of files and folders.
std::string time_stamp(Date date, TimeOfDay time);
// "claimwright-2026-12-25-1403.tar.zst", with "-N" before the extension for
// `sequence` above 1.
std::string backup_name(Date date, TimeOfDay time, int sequence);
// Of the names in a folder, the backups (names backup_name makes, with
// .tar.zst or .tar.gz) beyond the newest `keep`, oldest first. Other names
// are never among them.
std::vector<std::string> backups_beyond(const std::vector<std::string>& names, size_t keep);

// The files of the session's data location to back up; *left_out receives
// a line for each entry that is not taken (a link, a device, a name no data
// location can hold). `exclude` (may be "") is a path never taken (the
// backup being written, when it is named inside the folder).
data::Status backup_sources(DataSession& session, const std::string& exclude, std::vector<BackupSource>* sources,
                            std::vector<std::string>* left_out);

// A path in `folder` named `name(n)` for the first n = 1, 2, ... that does
// not exist.
std::string first_free_name(const std::string& folder, const std::function<std::string(int)>& name);

}  // namespace cw::tool
