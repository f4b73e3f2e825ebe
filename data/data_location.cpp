/*
 * Turns a file name with an optional drive letter into a path on disk, and failed file operations
 * into DOS error codes. A name goes through parse_file_ref, then resolve, which gets the drive's
 * folder from folder() and finds the entry there whatever its case. All look-ups of a DataLocation
 * share its one FolderLookup. with_open_retry wraps an open, passing the DOS code of each failure
 * to a handler that decides whether to try again.
 */
#include "data/data_location.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "data/file_name.h"
#include "data/open_error.h"

namespace cw::data {

std::string join_path(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string folder_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return "";
  // Keeps the root: "/X.DBF" gives "/", since an empty result would mean the current folder.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

namespace {

// The entry of `folder` whose name equals `name` without regard to case:
// the exact spelling first, then the first in byte order. Empty when none.
std::string find_entry(FileSystem& fs, const std::string& folder, std::string_view name) {
  if (auto* lookup = dynamic_cast<FolderLookup*>(&fs)) return lookup->find(folder, name);
  std::vector<std::string> names;
  // A folder that cannot be listed looks the same to the caller as one without the name.
  if (!fs.list(folder, &names).ok()) return {};
  std::sort(names.begin(), names.end());
  std::string found;
  for (const auto& n : names) {
    // An exact match wins even after a looser one: asked for "abc.dbf", the sorted list gives
    // ABC.DBF first, but the loop goes on to abc.dbf.
    if (n == name) return n;
    if (found.empty() && equals_ignore_case(n, name)) found = n;
  }
  return found;
}

}  // namespace

Status parse_file_ref(std::string_view text, FileRef* out) {
  // Filled apart from *out, which stays unchanged when the drive or name is refused.
  FileRef ref;
  if (text.size() >= 2 && text[1] == ':') {
    char d = text[0];
    if (d == 'A' || d == 'a') {
      ref.drive = Drive::kA;
    } else if (d == 'B' || d == 'b') {
      ref.drive = Drive::kB;
    } else {
      return Status::Invalid("file name \"" + std::string(text) + "\": no such drive");
    }
    text.remove_prefix(2);
  }
  CW_RETURN_IF_ERROR(check_file_name(text, &ref.name));
  *out = std::move(ref);
  return Status::Ok();
}

std::string to_string(const FileRef& ref) {
  switch (ref.drive) {
    case Drive::kA: return "A:" + ref.name;
    case Drive::kB: return "B:" + ref.name;
    case Drive::kDefault: break;
  }
  return ref.name;
}

int dos_error_code(const Status& st) {
  switch (st.code()) {
    case Status::Code::kOk: return 0;
    // Here os_error is compared with a DOS code, not with an errno value as in the cases below.
    case Status::Code::kNotFound: return st.os_error() == kDosPathNotFound ? kDosPathNotFound : kDosFileNotFound;
    case Status::Code::kIoError:
      switch (st.os_error()) {
        case ENOMEDIUM: return kDosDriveNotReady;
        case ENOENT: return kDosFileNotFound;
        case ENOTDIR: return kDosPathNotFound;
        case EACCES:
        case EPERM:
        case EISDIR: return kDosAccessDenied;
        case EROFS: return kDosWriteProtected;
        case ENOSPC:
        case EDQUOT: return kDosDiskFull;
        case EMFILE:
        case ENFILE: return kDosTooManyOpenFiles;
        default: return kDosGeneralFailure;
      }
    default: return kDosGeneralFailure;
  }
}

DataLocation::DataLocation(FileSystem& fs, std::string start_folder) : lookup_(fs), start_(std::move(start_folder)) {}

Status DataLocation::set_default_drive(std::string_view letter) {
  std::string_view l = letter;
  while (!l.empty() && l.back() == ' ') l.remove_suffix(1);
  // Trailing blanks go before the colon, so "b: " becomes "b", while "B :" leaves "B " and is
  // refused.
  if (!l.empty() && l.back() == ':') l.remove_suffix(1);
  if (l.empty() || l == "A" || l == "a") {
    default_ = Drive::kA;
  } else if (l == "B" || l == "b") {
    default_ = Drive::kB;
  } else {
    return Status::Invalid("drive \"" + std::string(letter) + "\": no such drive");
  }
  return Status::Ok();
}

Status DataLocation::folder(Drive drive, std::string* out) const {
  // One step is enough: default_ is only ever kA or kB.
  if (drive == Drive::kDefault) drive = default_;
  if (drive == Drive::kA) {
    *out = start_;
    return Status::Ok();
  }
  std::string b = find_entry(lookup_, start_, "B");
  // A plain file named B does not make the drive ready.
  if (b.empty() || !lookup_.is_directory(join_path(start_, b))) {
    return Status::IoError("drive B: not ready", ENOMEDIUM);
  }
  *out = join_path(start_, b);
  return Status::Ok();
}

Status DataLocation::resolve(Drive drive, std::string_view name, std::string* path, bool* exists) const {
  std::string clean;
  CW_RETURN_IF_ERROR(check_file_name(name, &clean));
  std::string dir;
  // On a drive that is not ready, *path and *exists are left unset.
  CW_RETURN_IF_ERROR(folder(drive, &dir));
  std::string entry = find_entry(lookup_, dir, clean);
  *exists = !entry.empty();
  *path = join_path(dir, *exists ? entry : clean);
  return Status::Ok();
}

// ---- open errors ----

bool is_open_failure(const Status& st) {
  return st.code() == Status::Code::kNotFound || st.code() == Status::Code::kIoError;
}

Status with_open_retry(OpenErrorHandler* handler, const std::string& file_name,
                       const std::function<Status()>& attempt) {
  for (;;) {
    Status st = attempt();
    // Other failures, such as a corrupt table, return at once without asking the handler.
    if (st.ok() || !is_open_failure(st) || handler == nullptr) return st;
    // Nothing limits the number of tries but the handler, so `attempt` must be fit to run
    // repeatedly.
    if (!handler->retry(file_name, dos_error_code(st))) return st;
  }
}

}  // namespace cw::data
