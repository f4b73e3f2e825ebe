#pragma once
// A console for tests that drive whole procedures: keys come from a script
// and the screen is copied each time a key is taken, so a test can look at
// what the user saw before pressing it (snapshot k is the screen after key
// k - 1 was handled).
#include <deque>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "ui/console.h"

namespace cw::testing {

class SnapshotEveryKey final : public ui::KeySource {
 public:
  int next_key(bool wait) override {
    if (keys.empty()) {
      if (wait) throw ui::KeysExhausted();
      return 0;
    }
    seen.push_back(*screen);
    if (before_key) before_key(seen.size() - 1);
    const int k = keys.front();
    keys.pop_front();
    return k;
  }
  void add(std::initializer_list<int> ks) { keys.insert(keys.end(), ks); }
  void type(std::string_view text) {
    for (char c : text) keys.push_back(static_cast<unsigned char>(c));
  }
  const ui::Screen* screen = nullptr;
  // Called with the key's number (from 0) before it is handed out, so a test
  // can change the world between two keys.
  std::function<void(size_t)> before_key;
  std::deque<int> keys;
  std::vector<ui::Screen> seen;
};

struct SnapshotConsole {
  explicit SnapshotConsole(bool color = true) : display(color), console(display, keys, sound, pacer) {
    keys.screen = &console.screen();
  }
  ui::HeadlessDisplay display;
  SnapshotEveryKey keys;
  ui::RecordingSound sound;
  ui::NoPause pacer;
  ui::Console console;
};

}  // namespace cw::testing
