/*
 * Passes a failed open to the user and returns the answer as retry or not.
 */
#include "app/open_error_prompt.h"

#include "ui/failure.h"

namespace cw::app {

bool OpenErrorPrompt::retry(const std::string& file_name, int dos_code) {
  return ui::retry_prompt(console_, ui::open_error_text(file_name, dos_code));
}

}  // namespace cw::app
