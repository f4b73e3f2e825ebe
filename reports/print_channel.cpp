#include "reports/print_channel.h"

#include <cctype>
#include <functional>

#include "base/errors.h"
#include "data/data_location.h"
#include "ui/failure.h"

namespace cw::reports {

namespace {

constexpr size_t kFlushAt = 64 * 1024;

bool is_control(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F;
}

}  // namespace

PrintChannel::PrintChannel(ui::Console& console, PrintDevice& printer) : console_(console), printer_(printer) {}

// A text file device belongs to the report run that redirected the channel
// and drops its own job when it goes; the printer outlives the channel.
PrintChannel::~PrintChannel() {
  if (printer_job_open_) printer_.discard();
}

void PrintChannel::until_done(const char* what, const std::function<data::Status()>& operation) {
  for (;;) {
    const data::Status st = operation();
    if (st.ok()) return;
    if (file_) {
      if (open_errors_ && open_errors_->retry(file_name_, data::dos_error_code(st))) continue;
      throw FatalError(what, st.message());
    }
    ui::retry_prompt(console_, std::string(ui::kPrinterNotReady));  // N ends the program
  }
}

void PrintChannel::open_printer_job() {
  if (!file_ && !printer_job_open_) {
    until_done("PRINT", [&] { return printer_.begin(); });
    printer_job_open_ = true;
  }
}

void PrintChannel::put(std::string_view bytes) {
  open_printer_job();
  pending_.append(bytes);
  if (pending_.size() >= kFlushAt) flush();
}

void PrintChannel::flush() {
  if (pending_.empty()) return;
  until_done("PRINT", [&] { return target().write(pending_); });
  pending_.clear();
}

// Every placing of a report goes through here: the bytes are added to the
// pending ones in place, with no text built on the way.
void PrintChannel::say(int row, int col, std::string_view text) {
  if (!to_printer_) {
    console_.screen().write(row, col, text);
    return;
  }
  if (row < row_) eject();
  open_printer_job();
  for (; row_ < row; ++row_) {
    pending_ += "\r\n";
    col_ = 0;
  }
  if (col < col_) {
    pending_ += '\r';
    col_ = 0;
  }
  if (col_ < col) {
    pending_.append(static_cast<size_t>(col - col_), ' ');
    col_ = col;
  }
  const size_t from = pending_.size();
  pending_.append(text);
  // Every byte stored again, a blank for a control byte: a loop the
  // compiler can do many bytes at a time.
  char* const placed = pending_.data() + from;
  for (size_t i = 0; i < text.size(); ++i) placed[i] = is_control(placed[i]) ? ' ' : placed[i];
  col_ += static_cast<int>(text.size());
  if (pending_.size() >= kFlushAt) flush();
}

void PrintChannel::eject() {
  if (!to_printer_) return;  // the screen has no pages
  put("\f\r");
  row_ = 0;
  col_ = 0;
}

void PrintChannel::redirect_to(PrintDevice& file, std::string file_name, data::OpenErrorHandler* open_errors) {
  if (file_) abandon();
  file_ = &file;
  file_name_ = std::move(file_name);
  open_errors_ = open_errors;
  until_done("PRINTGO", [&] { return file.begin(); });
}

void PrintChannel::end_redirection() {
  if (!file_) return;
  flush();
  until_done("PRINT", [&] { return file_->finish(); });
  file_ = nullptr;
  open_errors_ = nullptr;
}

void PrintChannel::route_output_to_screen() {
  if (printer_job_open_ && !file_) {
    flush();
    until_done("PRINT", [&] { return printer_.finish(); });
    printer_job_open_ = false;
  }
  to_printer_ = false;
}

void PrintChannel::abandon() {
  pending_.clear();
  if (file_) file_->discard();
  file_ = nullptr;
  open_errors_ = nullptr;
  if (printer_job_open_) printer_.discard();
  printer_job_open_ = false;
  to_printer_ = false;
  row_ = 0;
  col_ = 0;
}

std::string job_title(std::string_view heading, std::string_view estimate) {
  std::string title;
  bool word_start = true;
  for (char c : heading) {
    const auto u = static_cast<unsigned char>(c);
    title += static_cast<char>(word_start ? std::toupper(u) : std::tolower(u));
    word_start = c == ' ';
  }
  const size_t first = estimate.find_first_not_of(' ');
  if (first != std::string_view::npos) {
    const size_t last = estimate.find_last_not_of(' ');
    title += ' ';
    // Text from the register: control bytes go as blanks.
    for (char c : estimate.substr(first, last - first + 1))
      title += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c;
  }
  return title;
}

}  // namespace cw::reports
