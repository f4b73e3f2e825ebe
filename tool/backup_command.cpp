// claimwright-tool backup and restore.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "data/data_location.h"
#include "data/folder_lock.h"
#include "tool/backup_archive.h"
#include "tool/backup_set.h"
#include "tool/commands.h"
#include "tool/data_check.h"
#include "tool/data_session.h"

namespace cw::tool {

namespace {

using data::Status;

// Hands back the exit code, so a caller can report and leave in one return statement.
int failed(std::ostream& err, const std::string& message) {
  err << "claimwright-tool: " << message << "\n";
  return kExitFailed;
}

// Gives the form "2026-12-25 14:03" for the manifest, while time_stamp gives "2026-12-25-1403" for
// file names.
std::string taken_text(Date d, TimeOfDay t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", d.year, d.month, d.day, t.hour, t.minute);
  return buf;
}

Status make_folder(const std::string& path) {
  // EEXIST is let through so that the second backup can use the folder the first one made. A plain
  // file of that name also yields EEXIST, which is why is_directory is asked afterwards.
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
    return Status::IoError("create the folder " + path + ": " + std::strerror(errno), errno);
  data::PosixFileSystem fs;
  if (!fs.is_directory(path)) return Status::Invalid(path + " is not a folder");
  return Status::Ok();
}

// Removes the backups beyond the newest `keep` in `folder`.
Status prune(const std::string& folder, size_t keep, std::ostream& out) {
  data::PosixFileSystem fs;
  std::vector<std::string> names;
  CW_RETURN_IF_ERROR(fs.list(folder, &names));
  // Only names of the backup form come back from here, so other files in the folder are never
  // removed, whatever `keep` is.
  const auto old = backups_beyond(names, keep);
  for (const auto& n : old) {
    const std::string path = data::join_path(folder, n);
    // The first removal that fails ends the pruning. They go oldest first, so what is left is
    // still the newest run of backups.
    CW_RETURN_IF_ERROR(fs.remove(path));
    out << "removed the older backup " << path << "\n";
  }
  return old.empty() ? Status::Ok() : fs.sync_dir(folder);
}

// The entries of a restore target that belong to a data location: every
// entry that is not a folder, and the folder B. Other folders (backups,
// files put aside by an earlier restore) stay where they are, and so does
// the archive being restored when it lies there.
Status data_entries(const std::string& folder, const std::string& archive, std::vector<std::string>* out) {
  data::PosixFileSystem fs;
  std::vector<std::string> names;
  CW_RETURN_IF_ERROR(fs.list(folder, &names));
  // Sorted so that the refusal in restore_command, which names present.front(), reads the same on
  // each run.
  std::sort(names.begin(), names.end());
  struct stat from {};
  const bool have_archive = ::stat(archive.c_str(), &from) == 0;
  for (const auto& n : names) {
    struct stat st;
    if (::lstat(data::join_path(folder, n).c_str(), &st) != 0) continue;
    // Device and inode are compared instead of names, so the archive is recognised however its
    // path was spelled on the command line.
    if (have_archive && st.st_ino == from.st_ino && st.st_dev == from.st_dev) continue;
    // B counts as one entry here and is later moved whole, with all that it holds.
    if (!S_ISDIR(st.st_mode) || n == "B" || n == "b") out->push_back(n);
  }
  return Status::Ok();
}

}  // namespace

int backup_command(const BackupOptions& options, std::ostream& out, std::ostream& err) {
  std::unique_ptr<DataSession> session;
  Status st = DataSession::open(options.folder, true, &session);
  if (!st.ok()) return failed(err, st.message());
  const Clock& clock = *options.clock;
  const Date today = clock.today();
  const TimeOfDay now = clock.time_of_day();

  std::string target = options.output;
  if (target.empty()) {
    const std::string folder = data::join_path(session->location().start_folder(), kBackupFolder);
    st = make_folder(folder);
    if (!st.ok()) return failed(err, st.message());
    // A second backup in the same minute gets "-2" in its name, so it doesn't replace the first. A
    // file named by the user gets no such number: an existing one is replaced.
    target = first_free_name(folder, [&](int n) { return backup_name(today, now, n); });
  } else if (session->fs().is_directory(target)) {
    return failed(err, target + " is a folder");
  }

  std::vector<BackupSource> sources;
  std::vector<std::string> left_out;
  // The target goes in as the path to exclude. Without that, a file left there by an earlier run
  // inside the start folder would be packed into its own successor.
  st = backup_sources(*session, target, &sources, &left_out);
  if (!st.ok()) return failed(err, st.message());
  // Entries left out are only reported; the backup goes on and can still end with kExitOk.
  for (const auto& l : left_out) err << "claimwright-tool: " << l << "\n";
  std::vector<ArchivedFile> archived;
  st = write_backup_archive(target, sources, taken_text(today, now), &archived);
  if (!st.ok()) return failed(err, st.message() + "; no backup was written");
  uint64_t bytes = 0;
  // This adds up the sizes of the files themselves, so the total printed is not the size of the
  // compressed archive.
  for (const auto& f : archived) bytes += f.size;
  out << "backup written: " << target << " (" << archived.size() << (archived.size() == 1 ? " file, " : " files, ")
      << bytes << " bytes)\n";
  if (options.keep > 0) {
    // Pruning waits until the new archive is in place, so a failed backup costs no older one. The
    // new one counts towards `keep` when its name has the backup form: with keep 3 and three older
    // backups, one goes. The folder pruned is the target's own, even when the user named the
    // target.
    st = prune(data::folder_of(target), options.keep, out);
    if (!st.ok()) return failed(err, "the backup is written, but older ones could not be removed: " + st.message());
  }
  return kExitOk;
}

int restore_command(const RestoreOptions& options, std::ostream& out, std::ostream& err) {
  // First the whole archive against its manifest: a damaged one changes
  // nothing.
  std::vector<ArchivedFile> files;
  Status st = verify_backup_archive(options.archive, &files);
  if (!st.ok()) return failed(err, options.archive + ": " + st.message() + "; nothing was restored");
  out << options.archive << ": whole (" << files.size() << (files.size() == 1 ? " file)\n" : " files)\n");

  const std::string& folder = options.folder;
  data::PosixFileSystem fs;
  if (!fs.is_directory(folder)) {
    // Makes one level only, so the parent folder must exist already.
    if (::mkdir(folder.c_str(), 0755) != 0)
      return failed(err, "cannot create the folder " + folder + ": " + std::strerror(errno));
  }
  std::vector<std::string> present;
  {
    // The lock lives in this block: it covers listing, moving aside and extracting, and is
    // released before check_command runs on the same folder.
    std::unique_ptr<data::FolderLock> lock;
    st = data::FolderLock::acquire(folder, &lock);
    if (!st.ok()) return failed(err, st.message() + "; nothing was restored");
    st = data_entries(folder, options.archive, &present);
    if (!st.ok()) return failed(err, st.message());
    std::string aside;
    if (!present.empty()) {
      // Without --force, one present entry is enough to stop here, before anything has been moved.
      if (!options.force)
        return failed(err, folder + " holds a data location already (" + present.front() +
                               (present.size() > 1 ? " and " + std::to_string(present.size() - 1) + " more" : "") +
                               "); --force puts those files aside in a dated folder first; nothing was restored");
      const std::string stamp = time_stamp(options.clock->today(), options.clock->time_of_day());
      aside = first_free_name(folder, [&](int n) {
        return "replaced-" + stamp + (n > 1 ? "-" + std::to_string(n) : "");
      });
      st = make_folder(aside);
      // The aside folder lies inside `folder`, so files are renamed, not copied. st.ok() in the
      // condition ends the loop at the first failure and keeps that error for the message below.
      for (size_t i = 0; st.ok() && i < present.size(); ++i)
        st = fs.rename(data::join_path(folder, present[i]), data::join_path(aside, present[i]));
      // The folder that gained the names is synced before the one that lost them, and both before
      // the first restored file is written.
      if (st.ok()) st = fs.sync_dir(aside);
      if (st.ok()) st = fs.sync_dir(folder);
      if (!st.ok()) return failed(err, "could not put the present files aside in " + aside + ": " + st.message());
      out << "the files that were in " << folder << " are now in " << aside << "\n";
    }
    std::vector<std::string> written;
    // The manifest read by the verification is passed on, so an archive changed between the two
    // passes is noticed.
    st = extract_backup_archive(options.archive, folder, files, &written);
    if (!st.ok()) {
      // Only files this run put in place are removed. The earlier ones stay in the aside folder,
      // and the message says where that is.
      for (const auto& w : written) ::unlink(w.c_str());
      return failed(err, options.archive + ": " + st.message() + "; the files restored so far are removed again" +
                             (aside.empty() ? "" : ", the earlier files are in " + aside));
    }
    out << "restored " << written.size() << (written.size() == 1 ? " file" : " files") << " into " << folder << "\n";
  }

  // Then the check, as claimwright-tool check runs it.
  CheckOptions check;
  check.folder = folder;
  // The check's result becomes the exit code of the restore, so a failure here can come after all
  // files were put in place.
  return check_command(check, out, err);
}

}  // namespace cw::tool
