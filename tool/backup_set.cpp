/*
 * Works out which files a backup takes, and how backups are named, ordered and picked for removal.
 * backup_sources walks the start folder and, when the data is on drive B:, the folder B, turning
 * plain files into pairs of archive name and path and collecting a line for entries it refuses.
 * Names are built by backup_name on top of time_stamp and taken apart again by parse_backup_name,
 * so a change to the form must be made on both sides or backups_beyond no longer finds them.
 * first_free_name supplies the sequence number that backup_name takes.
 */
#include "tool/backup_set.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "data/data_location.h"

namespace cw::tool {

namespace {

// The stamp and sequence of a backup name; false for any other name.
bool parse_backup_name(const std::string& name, std::string* stamp, int* sequence) {
  static const std::string kPrefix = "claimwright-";
  std::string rest;
  for (const char* ext : {".tar.zst", ".tar.gz"}) {
    const std::string e = ext;
    // The size must be greater, not equal, so something is left between prefix and extension. When
    // neither extension fits, `rest` stays empty and the length test below refuses the name.
    if (name.size() > kPrefix.size() + e.size() && name.compare(0, kPrefix.size(), kPrefix) == 0 &&
        name.compare(name.size() - e.size(), e.size(), e) == 0)
      rest = name.substr(kPrefix.size(), name.size() - kPrefix.size() - e.size());
  }
  // YYYY-MM-DD-HHMM, then -N or nothing.
  if (rest.size() < 15) return false;
  // Only the shape is tested, digits with dashes at 4, 7 and 10 as in "2026-12-25-1403", not
  // whether the date exists.
  for (size_t i = 0; i < 15; ++i) {
    const bool dash = i == 4 || i == 7 || i == 10;
    if (dash ? rest[i] != '-' : !(rest[i] >= '0' && rest[i] <= '9')) return false;
  }
  *stamp = rest.substr(0, 15);
  *sequence = 1;
  if (rest.size() == 15) return true;
  const std::string seq = rest.substr(15);
  // Takes "-2" up to "-99999" and refuses "-", "-0" and "-02". The limit of five digits keeps
  // std::stoi within an int.
  if (seq.size() < 2 || seq.size() > 6 || seq[0] != '-' || seq[1] == '0' ||
      seq.find_first_not_of("0123456789", 1) != std::string::npos)
    return false;
  *sequence = std::stoi(seq.substr(1));
  return true;
}

bool is_b_folder(const std::string& name) { return name == "B" || name == "b"; }

// The plain files of `folder`, under `prefix` + their name.
data::Status add_folder(const std::string& folder, const std::string& prefix, const std::string& exclude,
                        std::vector<BackupSource>* sources, std::vector<std::string>* left_out) {
  data::PosixFileSystem fs;
  std::vector<std::string> names;
  CW_RETURN_IF_ERROR(fs.list(folder, &names));
  std::sort(names.begin(), names.end());
  struct stat excluded {};
  // A target that does not exist yet fails the stat, and then there is nothing to exclude.
  const bool have_exclude = !exclude.empty() && ::stat(exclude.c_str(), &excluded) == 0;
  for (const std::string& n : names) {
    const std::string path = data::join_path(folder, n);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;  // gone meanwhile
    // Folders are passed over without a line in left_out. B is among them when the start folder is
    // read; backup_sources adds it separately.
    if (S_ISDIR(st.st_mode)) continue;
    const std::string entry = prefix + n;
    if (S_ISLNK(st.st_mode)) {
      left_out->push_back(entry + ": a link, not taken");
      continue;
    }
    if (!S_ISREG(st.st_mode)) {
      left_out->push_back(entry + ": not a plain file, not taken");
      continue;
    }
    if (have_exclude && st.st_ino == excluded.st_ino && st.st_dev == excluded.st_dev) continue;
    // Tested with the prefix, as the name will stand in the archive. One bad name let in here
    // would make the verification refuse the whole archive.
    if (const std::string why = unsafe_entry_name(entry); !why.empty()) {
      left_out->push_back(why + ": not taken");
      continue;
    }
    sources->push_back(BackupSource{entry, path});
  }
  return data::Status::Ok();
}

}  // namespace

std::string time_stamp(Date date, TimeOfDay time) {
  char buf[32];
  // Zero padding gives each field a fixed width, so comparing stamps as text orders them by time.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d-%02d%02d", date.year, date.month, date.day, time.hour, time.minute);
  return buf;
}

std::string backup_name(Date date, TimeOfDay time, int sequence) {
  std::string name = "claimwright-" + time_stamp(date, time);
  if (sequence > 1) name += "-" + std::to_string(sequence);
  return name + ".tar.zst";
}

std::vector<std::string> backups_beyond(const std::vector<std::string>& names, size_t keep) {
  struct Found {
    std::string stamp;
    int sequence;
    std::string name;
  };
  std::vector<Found> found;
  for (const auto& n : names) {
    Found f{"", 0, n};
    if (parse_backup_name(n, &f.stamp, &f.sequence)) found.push_back(std::move(f));
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    if (a.stamp != b.stamp) return a.stamp < b.stamp;
    // Compared as numbers, so "-10" comes after "-2". The name decides last, between a .tar.gz and
    // a .tar.zst of the same stamp and sequence.
    if (a.sequence != b.sequence) return a.sequence < b.sequence;
    return a.name < b.name;
  });
  std::vector<std::string> out;
  // Written as a sum because found.size() - keep would wrap round when fewer than `keep` exist.
  // With 5 found and keep 3, indexes 0 and 1 are listed, the two oldest.
  for (size_t i = 0; i + keep < found.size(); ++i) out.push_back(found[i].name);
  return out;
}

data::Status backup_sources(DataSession& session, const std::string& exclude, std::vector<BackupSource>* sources,
                            std::vector<std::string>* left_out) {
  sources->clear();
  const std::string& start = session.location().start_folder();
  CW_RETURN_IF_ERROR(add_folder(start, "", exclude, sources, left_out));
  if (!session.settings().data_on_hard_disk) {
    const std::string& b = session.data_folder();
    const std::string name = b.substr(b.find_last_of('/') == std::string::npos ? 0 : b.find_last_of('/') + 1);
    // The folder's own name becomes the prefix of its entries, and an archive may hold no folder
    // but B.
    if (!is_b_folder(name)) return data::Status::Invalid("the data folder " + b + " is not the folder B");
    CW_RETURN_IF_ERROR(add_folder(b, name + "/", exclude, sources, left_out));
  }
  return data::Status::Ok();
}

std::string first_free_name(const std::string& folder, const std::function<std::string(int)>& name) {
  for (int n = 1;; ++n) {
    const std::string path = data::join_path(folder, name(n));
    struct stat st;
    // lstat does not follow links, so a dangling link still counts as a taken name. Nothing is
    // created here; the caller does that.
    if (::lstat(path.c_str(), &st) != 0) return path;
  }
}

}  // namespace cw::tool
