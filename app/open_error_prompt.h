#pragma once
// Connects the data engine's open failures to the row-0 prompt
// "open error NAME (code)" with "Retry? (Y/N)": Y retries the operation,
// N ends the program.
#include "data/open_error.h"
#include "ui/console.h"

namespace cw::app {

class OpenErrorPrompt final : public data::OpenErrorHandler {
 public:
  explicit OpenErrorPrompt(ui::Console& console) : console_(console) {}
  bool retry(const std::string& file_name, int dos_code) override;

 private:
  ui::Console& console_;
};

}  // namespace cw::app
