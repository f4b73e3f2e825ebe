/*
 * Feeds keys to the program from two sources, the pushed buffer first and the key source after it,
 * and keeps the table of hot keys. The caller looks up and runs a hot key itself; reading a key
 * does not fire one.
 */
#include "ui/console.h"

namespace cw::ui {

int Console::wait_key() {
  for (;;) {
    int k;
    if (!pushed_.empty()) {
      k = pushed_.front();
      pushed_.pop_front();
    } else {
      present();
      k = keys_.next_key(true);
    }
    if (k == key::kResize) continue;  // the display redraws itself
    last_key_ = k;
    return k;
  }
}

int Console::poll_key() {
  int k;
  if (!pushed_.empty()) {
    k = pushed_.front();
    pushed_.pop_front();
  } else {
    k = keys_.next_key(false);
    // A resize is reported as no key, and last_key_ keeps its value.
    if (k == key::kResize) {
      present();
      return 0;
    }
  }
  if (k != 0) last_key_ = k;
  return k;
}

void Console::push_keys(const std::vector<int>& keys) { pushed_.insert(pushed_.end(), keys.begin(), keys.end()); }

void Console::set_hotkey(int key, std::function<void()> proc) { hotkeys_[key] = std::move(proc); }
void Console::clear_hotkey(int key) { hotkeys_.erase(key); }
const std::function<void()>* Console::hotkey(int key) const {
  auto it = hotkeys_.find(key);
  return it == hotkeys_.end() ? nullptr : &it->second;
}

void Console::pause(int units) {
  if (units <= 0) return;
  present();
  pacer_.pause(units);
}

}  // namespace cw::ui
