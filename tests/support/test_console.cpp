/*
 * Turns key scripts into key codes and hands them to the program under test one at a time. Taking
 * a key has a fixed order: the watched screen is copied, the hook runs with the key's number, and
 * then the key leaves the queue.
 */
#include "tests/support/test_console.h"

#include <map>
#include <string>

namespace cw::testing {

namespace key = ui::key;

std::vector<int> parse_keys(std::string_view script) {
  static const std::map<std::string, int, std::less<>> names = {
      {"Enter", key::kEnter},       {"Esc", key::kEsc},           {"Left", key::kLeft},
      {"Right", key::kRight},       {"Up", key::kUp},             {"Down", key::kDown},
      {"Home", key::kHome},         {"End", key::kEnd},           {"PgUp", key::kPgUp},
      {"PgDn", key::kPgDn},         {"CtrlHome", key::kCtrlHome}, {"CtrlEnd", key::kCtrlEnd},
      {"CtrlPgUp", key::kCtrlPgUp}, {"CtrlPgDn", key::kCtrlPgDn}, {"CtrlLeft", key::kCtrlLeft},
      {"CtrlRight", key::kCtrlRight}, {"CtrlW", key::kCtrlW},     {"CtrlY", key::kCtrlY},
      {"CtrlU", 21},                {"Ins", key::kIns},           {"Del", key::kDel},
      {"Bs", key::kBackspace},      {"Tab", key::kTab},           {"ShiftTab", key::kShiftTab},
      {"F1", key::kF1},             {"F2", key::kF2},             {"F3", key::kF3},
      {"F4", key::kF4},             {"F5", key::kF5},             {"F6", key::kF6},
      {"F7", key::kF7},             {"F8", key::kF8},             {"F9", key::kF9},
      {"F10", key::kF10},           {"Pause", kPause},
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
      // The loop's own step then passes the brace: in "a{Up}b" i goes from 1 to 4, and 'b' at 5 is
      // read next.
      i = close;
    } else {
      // The cast keeps bytes above 0x7F positive; where char is signed, 0x82 would become -126 and
      // fall among the negative codes of special keys.
      keys.push_back(static_cast<unsigned char>(script[i]));
    }
  }
  return keys;
}

void ScriptedKeys::type(std::string_view text) {
  for (char c : text) keys_.push_back(static_cast<unsigned char>(c));
}

int ScriptedKeys::next_key(bool wait) {
  if (!keys_.empty() && keys_.front() == kPause) {
    if (!wait) {
      // The count covers one pause: 100 polls get 0 and the next one throws.
      if (++polls_in_pause_ > 100) throw std::runtime_error("polled for keys without ever waiting");
      return 0;
    }
    keys_.pop_front();
    polls_in_pause_ = 0;
  }
  // Tested after the pause is removed, since the pause may have been the last entry.
  if (keys_.empty()) {
    if (wait) throw KeysExhausted();
    return 0;
  }
  if (screen_) seen.push_back(*screen_);
  if (before_key) before_key(taken_);
  ++taken_;
  // Read after the hook, so a hook that calls set() changes the key handed out now.
  const int k = keys_.front();
  keys_.pop_front();
  return k;
}

}  // namespace cw::testing
