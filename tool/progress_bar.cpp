/*
 * Draws the bar on one terminal line and takes it away again; shown_ tells whether it stands
 * there, drawn_ at which count it was last drawn.
 */
#include "tool/progress_bar.h"

namespace cw::tool {

namespace {
constexpr size_t kWidth = 40;
}

void ProgressBar::update(size_t done, size_t total) {
  done_ = done;
  total_ = total;
  if (!enabled_) return;
  // Redrawn about every half percent, so a large folder costs few writes.
  const size_t every = total / 200 + 1;
  // For 10,000 files every is 51.
  if (!shown_ || done == total || done >= drawn_ + every || done < drawn_) draw();
}

void ProgressBar::draw() {
  if (total_ == 0) return;
  // Rounded down: 1234 of 10000 fills 40 * 1234 / 10000 = 4 places.
  const size_t filled = kWidth * std::min(done_, total_) / total_;
  bar_ << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, '.') << "] " << done_ << "/" << total_
       << " files" << std::flush;
  shown_ = true;
  drawn_ = done_;
}

void ProgressBar::clear() {
  if (!enabled_ || !shown_) return;
  bar_ << "\r\033[K" << std::flush;
  shown_ = false;
}

void ProgressBar::print_line(std::ostream& out, const std::string& line) {
  // Saved first, since clear resets shown_.
  const bool was_shown = shown_;
  clear();
  out << line << '\n';
  out.flush();
  if (was_shown) draw();
}

}  // namespace cw::tool
