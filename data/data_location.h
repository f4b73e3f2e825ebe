#pragma once
// Where the data files are. The folder the program is started in plays both
// the current directory and drive A:. Drive B: is the folder "B" inside it;
// while that folder is missing, B: behaves like a floppy drive with no disk:
// every file operation on it fails with the DOS code 21, "drive not ready"
// (Status::IoError with os_error ENOMEDIUM). The default drive, A: at start,
// is where names without a drive are looked for; the setup moves it to B:
// when the data lives on a second floppy.
//
// File names are case-insensitive, as on DOS, while the file system beneath
// is not: a name is looked up in its folder's listing comparing without
// regard to case, so "Es_ident.dbf" finds ES_IDENT.DBF. When several entries
// match, the one spelled exactly as asked wins, then the first in byte order.
// A file that does not exist yet is created with the spelling asked for.
// Listings are kept while their folder is unchanged (data/folder_lookup.h).
#include <string>
#include <string_view>

#include "data/file_system.h"
#include "data/folder_lookup.h"
#include "data/status.h"

namespace cw::data {

enum class Drive { kDefault, kA, kB };

// A file name with an optional drive: "B:OWNER.MEM" is {kB, "OWNER.MEM"}.
struct FileRef {
  Drive drive = Drive::kDefault;
  std::string name;  // a checked name (data/file_name.h), extension included
};

// Splits an optional "A:" or "B:" prefix (either case) off `text` and checks
// the rest with check_file_name. Any other drive letter is refused.
Status parse_file_ref(std::string_view text, FileRef* out);
// "B:OWNER.MEM", or the bare name for the default drive.
std::string to_string(const FileRef& ref);

// DOS error codes shown in the "open error NAME (code)" prompt.
inline constexpr int kDosFileNotFound = 2;
inline constexpr int kDosPathNotFound = 3;
inline constexpr int kDosTooManyOpenFiles = 4;
inline constexpr int kDosAccessDenied = 5;
inline constexpr int kDosInvalidDrive = 15;
inline constexpr int kDosWriteProtected = 19;
inline constexpr int kDosDriveNotReady = 21;
inline constexpr int kDosGeneralFailure = 31;
inline constexpr int kDosDiskFull = 39;
// The DOS code for a failed file operation (kDosGeneralFailure for anything
// without a closer match).
int dos_error_code(const Status& st);

class DataLocation {
 public:
  DataLocation(FileSystem& fs, std::string start_folder);

  // The file system to read and write the data files through: the one given,
  // behind the folder look-up, which must see every file created, renamed
  // or erased.
  FileSystem& fs() const { return lookup_; }
  const std::string& start_folder() const { return start_; }

  // "" or "A" (with or without ':', either case): the start folder; "B": the
  // B folder. Anything else is Status::Invalid and changes nothing.
  Status set_default_drive(std::string_view letter);
  Drive default_drive() const { return default_; }

  // The folder of a drive; for B: an error while it is not ready.
  Status folder(Drive drive, std::string* out) const;

  // Path of `name` (a checked file name, extension included) on `drive`: the
  // existing file whatever the case of its name, else folder + "/" + name.
  // *exists tells which. Fails only when the drive is not ready or the name
  // is refused.
  Status resolve(Drive drive, std::string_view name, std::string* path, bool* exists) const;
  Status resolve(const FileRef& ref, std::string* path, bool* exists) const {
    return resolve(ref.drive, ref.name, path, exists);
  }

 private:
  mutable FolderLookup lookup_;
  std::string start_;
  Drive default_ = Drive::kA;
};

// Joins a folder and a name ("" is the current folder).
std::string join_path(const std::string& folder, const std::string& name);
std::string folder_of(const std::string& path);

}  // namespace cw::data
