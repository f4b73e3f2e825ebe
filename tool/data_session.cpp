/*
 * Builds a session in a fixed order: probe the start folder, take its lock, restore the settings
 * file, then resolve the folder the tables are in. Both public openers go through open_folder and
 * differ only in whether a lock that is held or refused ends the opening. The caller gets the
 * session as the very last step, so a failure on the way destroys it together with any lock it
 * took.
 */
#include "tool/data_session.h"

#include "data/file_services.h"
#include "data/mem_file.h"
#include "schema/layouts.h"

namespace cw::tool {

DataSession::DataSession(const std::string& start_folder)
    : location_(fs_, start_folder), areas_(location_, clock_, nullptr, data::standard_key_expression) {}

data::Status DataSession::open(const std::string& start_folder, bool keep_bad_settings,
                               std::unique_ptr<DataSession>* out) {
  return open_folder(start_folder, keep_bad_settings, false, out);
}

data::Status DataSession::open_for_reading(const std::string& start_folder, bool keep_bad_settings,
                                           std::unique_ptr<DataSession>* out) {
  return open_folder(start_folder, keep_bad_settings, true, out);
}

data::Status DataSession::open_folder(const std::string& start_folder, bool keep_bad_settings, bool may_be_in_use,
                                      std::unique_ptr<DataSession>* out) {
  // The session has a file system of its own but does not exist yet, so the folder is probed with
  // a separate one.
  data::PosixFileSystem probe;
  if (!probe.is_directory(start_folder)) return data::Status::NotFound("no folder " + start_folder);
  std::unique_ptr<DataSession> s(new DataSession(start_folder));
  data::Status locked = data::FolderLock::acquire(start_folder, &s->lock_);
  // The lock refused (Invalid) means another process holds it.
  if (may_be_in_use && locked.code() == data::Status::Code::kInvalid) {
    s->in_use_ = true;
    locked = data::Status::Ok();
  }
  // A session that only reads goes on where the folder cannot be locked at
  // all (read-only media that refuse locks).
  if (may_be_in_use && !locked.ok()) locked = data::Status::Ok();
  // Can fail only for open(): with may_be_in_use both kinds of refusal were turned into Ok above.
  CW_RETURN_IF_ERROR(locked);
  const data::FileRef settings_file{data::Drive::kA, data::kSettingsFile};
  if (data::file_exists(s->location_, settings_file)) {
    s->has_settings_file_ = true;
    s->settings_status_ = data::restore_mem_file(s->location_, settings_file, &s->settings_vars_);
    // With keep_bad_settings the failure stays in settings_status_ and the opening goes on.
    if (!s->settings_status_.ok() && !keep_bad_settings) return s->settings_status_;
    data::settings_from_variables(s->settings_vars_, &s->settings_);
  }
  if (!s->settings_.data_on_hard_disk) {
    CW_RETURN_IF_ERROR(s->location_.set_default_drive("B"));
    data::Status st = s->location_.folder(data::Drive::kB, &s->data_folder_);
    if (!st.ok())
      return data::Status::NotFound("the settings put the data on drive B:, but the folder " +
                                    data::join_path(start_folder, "B") + " is missing");
  } else {
    CW_RETURN_IF_ERROR(s->location_.folder(data::Drive::kA, &s->data_folder_));
  }
  *out = std::move(s);
  return data::Status::Ok();
}

data::Status DataSession::where(const data::Status& st) const {
  // Other codes pass unchanged; the rewritten status keeps the code and the system error.
  if (st.code() != data::Status::Code::kNotFound) return st;
  return data::Status::NotFound(st.message() + " (the data folder is " + data_folder_ + ")", st.os_error());
}

}  // namespace cw::tool
