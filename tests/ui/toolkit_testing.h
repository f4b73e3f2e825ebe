#pragma once
// Test doubles for the screen toolkit tests: a key source and a pacer that
// keep a copy of the screen each time the program waits for a key or pauses
// between animation frames, so a test can see what the user saw then.
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "ui/console.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace cw::ui::testing {

// Keys from a script; the screen as it stood at each wait for a key.
class SnapshotKeys final : public KeySource {
 public:
  int next_key(bool wait) override {
    if (keys.empty()) {
      if (wait) throw KeysExhausted();
      return 0;
    }
    if (wait && screen) seen.push_back(*screen);
    const int k = keys.front();
    keys.pop_front();
    return k;
  }
  void type(std::string_view text) {
    for (char c : text) keys.push_back(static_cast<unsigned char>(c));
  }
  const Screen* screen = nullptr;
  std::deque<int> keys;
  std::vector<Screen> seen;
};

// The screen as it stood at each animation pause, with the units asked for.
class FramePacer final : public Pacer {
 public:
  void pause(int units) override {
    if (screen) frames.push_back(*screen);
    units_asked.push_back(units);
  }
  const Screen* screen = nullptr;
  std::vector<Screen> frames;
  std::vector<int> units_asked;
};

struct ToolkitConsole {
  explicit ToolkitConsole(bool color = true) : display(color), console(display, keys, sound, pacer) {
    keys.screen = &console.screen();
    pacer.screen = &console.screen();
  }
  HeadlessDisplay display;
  SnapshotKeys keys;
  RecordingSound sound;
  FramePacer pacer;
  Console console;
};

// Code-page-437 bytes as a text.
inline std::string cp437(std::initializer_list<int> codes) {
  std::string out;
  for (int c : codes) out += static_cast<char>(static_cast<unsigned char>(c));
  return out;
}

inline std::string repeat(int code, int n) {
  return std::string(static_cast<size_t>(n), static_cast<char>(static_cast<unsigned char>(code)));
}

// Fills the screen with a different letter on each row in attribute 0x1E, so
// that what a pop-up covers and restores can be told apart.
inline void fill_background(Screen& screen) {
  for (int r = 0; r < kRows; ++r) screen.fill_rect(r, 0, r, kCols - 1, static_cast<uint8_t>('a' + r), 0x1E);
}

// True when every cell from col_from to col_to of the row has the attribute.
inline bool attrs_are(const Screen& screen, int row, int col_from, int col_to, uint8_t attr) {
  for (int c = col_from; c <= col_to; ++c)
    if (screen.at(row, c).attr != attr) return false;
  return true;
}

// How many cells of the screen have the attribute.
inline int count_attr(const Screen& screen, uint8_t attr) {
  int n = 0;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) n += screen.at(r, c).attr == attr;
  return n;
}

inline bool same_cells(const Screen& a, const Screen& b) {
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c)
      if (!(a.at(r, c) == b.at(r, c))) return false;
  return true;
}

}  // namespace cw::ui::testing
