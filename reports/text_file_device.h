#pragma once
// A report sent to a text file: the file the user named in the file name
// dialog, holding exactly the bytes the printer would have received.
//
// Naming: trailing blanks dropped; ".PRN" added when the name has no
// extension (a name typed with its own extension keeps it); a name without
// a drive goes to the data location, "A:" and "B:" mean the drives they
// mean everywhere else in the program.
//
// The file is created anew: the report is written beside it and renamed
// into place when it is complete, so a report cut off half-way leaves the
// file that was there before (or none) rather than half a report.
#include <memory>
#include <string>
#include <string_view>

#include "data/data_location.h"
#include "data/file_system.h"
#include "data/status.h"
#include "reports/print_device.h"

namespace cw::reports {

// The file a typed name stands for, as the open-error prompt names it
// ("ABC.PRN", "B:ABC.PRN"). Status::Invalid for a name that cannot be a
// file name (blank, characters no file name takes, an unknown drive) and
// for the extensions of the program's own data files (.DBF, .NTX, .MEM),
// which a report would destroy.
data::Status text_file_ref(std::string_view typed_name, data::FileRef* out);

class TextFileDevice final : public PrintDevice {
 public:
  TextFileDevice(data::DataLocation& location, data::FileRef file);
  ~TextFileDevice() override;

  const data::FileRef& file() const { return file_; }

  bool is_ready() override { return true; }
  // Creates the scratch file beside the target; fails when the folder or
  // drive cannot take a new file.
  data::Status begin() override;
  data::Status write(std::string_view bytes) override;
  // Syncs the scratch file and renames it over the target.
  data::Status finish() override;
  void discard() override;

 private:
  data::DataLocation& location_;
  data::FileRef file_;
  std::string path_;     // the target, resolved when the job began
  std::string scratch_;  // beside it
  std::unique_ptr<data::File> out_;
  uint64_t written_ = 0;
  bool synced_ = false;
};

}  // namespace cw::reports
