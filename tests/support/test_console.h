#pragma once
// The console for tests: every device of ui::Console replaced by a double.
//   ScriptedKeys   keys given by the test (codes, typed text or a script
//                  such as "ab{Left}{Enter}"), with pauses in which no key
//                  is pending, a copy of the screen each time a key is
//                  taken and an optional hook before each key
//   TestDisplay    counts the frames presented, and keeps them if asked
//   RecordingSound the tones sounded
//   TestPacer      the animation pauses asked for, and the frames shown at
//                  them if asked
//   TestConsole    all of them around one ui::Console
#include <cstddef>
#include <deque>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "ui/console.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace cw::testing {

// Thrown when the script has run out of keys while the program waits for
// one, so that a test that forgot a key fails instead of hanging.
struct KeysExhausted : std::runtime_error {
  KeysExhausted() : std::runtime_error("scripted keys exhausted") {}
};

// Not a key: in a script, a pause in which no key is pending.
constexpr int kPause = -1000;

// A key script: characters stand for themselves, {Name} for a special key
// ({Enter}, {Esc}, {Left}, {CtrlPgDn}, {F2}, {Pause}...). An unknown name or
// an unclosed brace is std::invalid_argument.
std::vector<int> parse_keys(std::string_view script);

class ScriptedKeys final : public ui::KeySource {
 public:
  ScriptedKeys() = default;
  ScriptedKeys(std::initializer_list<int> keys) : keys_(keys) {}

  void add(int key) { keys_.push_back(key); }
  void add(std::initializer_list<int> keys) { keys_.insert(keys_.end(), keys); }
  void add(const std::vector<int>& keys) { keys_.insert(keys_.end(), keys.begin(), keys.end()); }
  // Each character of the text as its own key.
  void type(std::string_view text);
  // The keys of a script (see parse_keys).
  void script(std::string_view text) { add(parse_keys(text)); }
  // A pause: polling finds no key until the program waits for one.
  void pause() { keys_.push_back(kPause); }
  // The keys still to come are replaced.
  void set(std::initializer_list<int> keys) { keys_.assign(keys); }
  void set(const std::vector<int>& keys) { keys_.assign(keys.begin(), keys.end()); }
  // Keys (and pauses) not yet taken.
  size_t pending() const { return keys_.size(); }

  // During a pause a poll returns 0 and a wait ends the pause; a program
  // that keeps polling through a pause without ever waiting is caught.
  // Out of keys, a poll returns 0 and a wait throws KeysExhausted.
  int next_key(bool wait) override;

  // With a screen to watch, the screen is copied into `seen` each time a key
  // is taken (polled or waited for): seen[k] is what stood on the screen
  // when key k (from 0) was read, that is after key k - 1 was handled.
  void watch(const ui::Screen* screen) { screen_ = screen; }
  std::vector<ui::Screen> seen;
  // Called with the key's number (from 0) before it is handed out, so a
  // test can change the world between two keys.
  std::function<void(size_t)> before_key;

 private:
  std::deque<int> keys_;
  const ui::Screen* screen_ = nullptr;
  size_t taken_ = 0;
  int polls_in_pause_ = 0;
};

class TestDisplay final : public ui::Display {
 public:
  explicit TestDisplay(bool color = true) : color_(color) {}
  void present(const ui::Screen& screen) override {
    ++presents_;
    if (keep_frames) shown.push_back(screen);
  }
  bool is_color() const override { return color_; }
  void set_color(bool color) { color_ = color; }
  int presents() const { return presents_; }

  // When set, each presented screen is kept in `shown`.
  bool keep_frames = false;
  std::vector<ui::Screen> shown;

 private:
  bool color_;
  int presents_ = 0;
};

class RecordingSound final : public ui::Sound {
 public:
  void tone(int hz, int ticks) override { tones.push_back({hz, ticks}); }
  std::vector<ui::Tone> tones;
};

class TestPacer final : public ui::Pacer {
 public:
  void pause(int units) override {
    total += units;
    units_asked.push_back(units);
    if (screen) frames.push_back(*screen);
  }
  int total = 0;
  std::vector<int> units_asked;
  // With a screen to watch, the screen as it stood at each pause.
  const ui::Screen* screen = nullptr;
  std::vector<ui::Screen> frames;
};

struct TestConsole {
  struct Options {
    bool color = true;
    bool keep_presented_frames = false;  // display.shown
    bool keep_animation_frames = false;  // pacer.frames
  };
  TestConsole() : TestConsole(Options{}) {}
  explicit TestConsole(bool color) : TestConsole(Options{.color = color}) {}
  explicit TestConsole(Options options) : display(options.color), console(display, keys, sound, pacer) {
    keys.watch(&console.screen());
    display.keep_frames = options.keep_presented_frames;
    if (options.keep_animation_frames) pacer.screen = &console.screen();
  }
  TestConsole(const TestConsole&) = delete;
  TestConsole& operator=(const TestConsole&) = delete;

  TestDisplay display;
  ScriptedKeys keys;
  RecordingSound sound;
  TestPacer pacer;
  ui::Console console;
};

}  // namespace cw::testing
