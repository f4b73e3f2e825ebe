#pragma once
// Test helpers for field entry and the browser: key scripts written as text
// ("ab{Left}c{Enter}"), a key source that can pause (no key pending) and
// that catches a caller polling without ever waiting, and a display that
// keeps a copy of the screen each time the program presents it.
#include <deque>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ui/console.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace cw::ui::testing {

// Not a key: in a script, a pause in which no key is pending.
constexpr int kPause = -1000;

// Characters stand for themselves; {Name} for a special key.
inline std::vector<int> parse_keys(std::string_view script) {
  static const std::map<std::string, int, std::less<>> names = {
      {"Enter", key::kEnter},       {"Esc", key::kEsc},         {"Left", key::kLeft},
      {"Right", key::kRight},       {"Up", key::kUp},           {"Down", key::kDown},
      {"Home", key::kHome},         {"End", key::kEnd},         {"PgUp", key::kPgUp},
      {"PgDn", key::kPgDn},         {"CtrlHome", key::kCtrlHome}, {"CtrlEnd", key::kCtrlEnd},
      {"CtrlPgUp", key::kCtrlPgUp}, {"CtrlPgDn", key::kCtrlPgDn}, {"CtrlLeft", key::kCtrlLeft},
      {"CtrlRight", key::kCtrlRight}, {"CtrlW", key::kCtrlW},   {"CtrlY", key::kCtrlY},
      {"CtrlU", 21},                {"Ins", key::kIns},         {"Del", key::kDel},
      {"Bs", key::kBackspace},      {"Tab", key::kTab},         {"ShiftTab", key::kShiftTab},
      {"F2", key::kF2},             {"F9", key::kF9},           {"Pause", kPause},
  };
  std::vector<int> keys;
  for (size_t i = 0; i < script.size(); ++i) {
    if (script[i] == '{') {
      const size_t close = script.find('}', i);
      if (close == std::string_view::npos) throw std::invalid_argument("unclosed { in key script");
      const auto name = script.substr(i + 1, close - i - 1);
      const auto it = names.find(name);
      if (it == names.end()) throw std::invalid_argument("unknown key name " + std::string(name));
      keys.push_back(it->second);
      i = close;
    } else {
      keys.push_back(static_cast<unsigned char>(script[i]));
    }
  }
  return keys;
}

// Keys from a script with pauses. During a pause, polling returns 0 until
// the program waits; a program that keeps polling instead is caught.
class PausingKeys final : public KeySource {
 public:
  void add(std::string_view script) {
    for (int k : parse_keys(script)) keys_.push_back(k);
  }
  int next_key(bool wait) override {
    if (!keys_.empty() && keys_.front() == kPause) {
      if (!wait) {
        if (++polls_in_pause_ > 100) throw std::runtime_error("polled for keys without ever waiting");
        return 0;
      }
      keys_.pop_front();
      polls_in_pause_ = 0;
    }
    if (keys_.empty()) {
      if (wait) throw KeysExhausted();
      return 0;
    }
    const int k = keys_.front();
    keys_.pop_front();
    return k;
  }
  size_t pending() const { return keys_.size(); }

 private:
  std::deque<int> keys_;
  int polls_in_pause_ = 0;
};

// Keeps the screen as it was each time it was presented (before each wait
// for a key).
class RecordingDisplay final : public Display {
 public:
  void present(const Screen& screen) override { shown.push_back(screen); }
  bool is_color() const override { return true; }
  std::vector<Screen> shown;
};

struct ScriptedConsole {
  ScriptedConsole() : console(display, keys, sound, pacer) {}
  RecordingDisplay display;
  PausingKeys keys;
  RecordingSound sound;
  NoPause pacer;
  Console console;
};

}  // namespace cw::ui::testing
