#pragma once
// The data location the tool works on: the one the program uses when it is
// started in `start_folder` (the current directory, or the folder given with
// --data). The settings file OWNER.MEM there is read as the program reads it
// at start-up: when it says the data lives on a second floppy, the tables
// are in the folder B inside the start folder (drive B:).
//
// The session holds the program's lock on the start folder for as long as
// it lives, so the tool never works on a folder the program (or another
// copy of the tool) has open, nor the program on one the tool is changing.
#include <memory>
#include <string>

#include "base/clock.h"
#include "data/data_location.h"
#include "data/file_system.h"
#include "data/folder_lock.h"
#include "data/mem_file.h"
#include "schema/settings.h"
#include "data/status.h"
#include "data/work_areas.h"

namespace cw::tool {

class DataSession {
 public:
  // Fails with a message for the user when the folder is missing or in use,
  // when the settings file cannot be read (unless `keep_bad_settings`: then
  // the failure is kept in settings_status() and the data is taken to be in
  // the start folder), or when the settings put the data on drive B: and
  // the folder B is missing.
  static data::Status open(const std::string& start_folder, bool keep_bad_settings,
                           std::unique_ptr<DataSession>* out);
  // For a subcommand that only reads: a folder the program has open is
  // opened too, without the lock (in_use() tells), and read as its
  // committed state (tool/committed_table.h); so is one that cannot be
  // locked at all (read-only media that refuse locks).
  static data::Status open_for_reading(const std::string& start_folder, bool keep_bad_settings,
                                       std::unique_ptr<DataSession>* out);
  // The program (or another copy of the tool) has the folder open.
  bool in_use() const { return in_use_; }

  data::FileSystem& fs() { return fs_; }
  data::DataLocation& location() { return location_; }
  data::WorkAreas& areas() { return areas_; }
  const Clock& clock() const { return clock_; }
  const data::Settings& settings() const { return settings_; }
  bool has_settings_file() const { return has_settings_file_; }
  const data::Status& settings_status() const { return settings_status_; }
  const data::MemVariables& settings_variables() const { return settings_vars_; }
  // The folder the tables are in.
  const std::string& data_folder() const { return data_folder_; }
  // `st` with the data folder named when it is a missing file, so that a
  // user who ran the tool in the wrong folder sees where it looked.
  data::Status where(const data::Status& st) const;

 private:
  explicit DataSession(const std::string& start_folder);

  static data::Status open_folder(const std::string& start_folder, bool keep_bad_settings, bool may_be_in_use,
                                  std::unique_ptr<DataSession>* out);

  std::unique_ptr<data::FolderLock> lock_;
  bool in_use_ = false;
  data::PosixFileSystem fs_;
  SystemClock clock_;
  data::DataLocation location_;
  data::WorkAreas areas_;
  data::Settings settings_;
  bool has_settings_file_ = false;
  data::Status settings_status_;
  data::MemVariables settings_vars_;
  std::string data_folder_;
};

}  // namespace cw::tool
