#pragma once
// Key codes as the program reads them: printable ASCII as itself, control
// keys by their PC keyboard codes. Several codes are shared on purpose
// (Ctrl-W and Ctrl-End are both 23, Ctrl-S and Left both 19), as on the PC.
#include <deque>
#include <initializer_list>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace cw::ui {

namespace key {
constexpr int kNone = 0;
constexpr int kHome = 1;
constexpr int kCtrlRight = 2;
constexpr int kPgDn = 3;
constexpr int kRight = 4;
constexpr int kUp = 5;
constexpr int kEnd = 6;
constexpr int kDel = 7;
constexpr int kBackspace = 8;
constexpr int kTab = 9;
constexpr int kEnter = 13;
constexpr int kPgUp = 18;
constexpr int kLeft = 19;
constexpr int kIns = 22;
constexpr int kCtrlW = 23;
constexpr int kCtrlEnd = 23;
constexpr int kDown = 24;
constexpr int kCtrlY = 25;
constexpr int kCtrlLeft = 26;
constexpr int kEsc = 27;
constexpr int kF1 = 28;
constexpr int kCtrlHome = 29;
constexpr int kCtrlPgDn = 30;
constexpr int kCtrlPgUp = 31;
constexpr int kF2 = -1;
constexpr int kF3 = -2;
constexpr int kF4 = -3;
constexpr int kF5 = -4;
constexpr int kF6 = -5;
constexpr int kF7 = -6;
constexpr int kF8 = -7;
constexpr int kF9 = -8;
constexpr int kF10 = -9;
constexpr int kShiftTab = 271;
// Not a key: the terminal was resized. Key sources may return it; the
// console handles it and never passes it on.
constexpr int kResize = 0x10000;
}  // namespace key

// Where keys come from: the terminal or a script.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // The next key; with wait false, 0 when none is pending.
  virtual int next_key(bool wait) = 0;
};

// Thrown when a test script runs out of keys while the program waits for one,
// so that a test that forgot a key fails instead of hanging.
struct KeysExhausted : std::runtime_error {
  KeysExhausted() : std::runtime_error("scripted keys exhausted") {}
};

// Keys given by a test, in order.
class ScriptKeys final : public KeySource {
 public:
  ScriptKeys() = default;
  ScriptKeys(std::initializer_list<int> keys) : keys_(keys) {}
  void add(int k) { keys_.push_back(k); }
  void add(std::initializer_list<int> ks) { keys_.insert(keys_.end(), ks); }
  // Each character of the text as its own key.
  void type(std::string_view text) {
    for (char c : text) keys_.push_back(static_cast<unsigned char>(c));
  }
  size_t pending() const { return keys_.size(); }
  int next_key(bool wait) override {
    if (keys_.empty()) {
      if (wait) throw KeysExhausted();
      return 0;
    }
    int k = keys_.front();
    keys_.pop_front();
    return k;
  }

 private:
  std::deque<int> keys_;
};

}  // namespace cw::ui
