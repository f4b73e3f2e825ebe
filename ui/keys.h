#pragma once
// Key codes as the program reads them: printable ASCII as itself, control
// keys by their PC keyboard codes. Several codes are shared on purpose
// (Ctrl-W and Ctrl-End are both 23, Ctrl-S and Left both 19), as on the PC.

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

// Where keys come from: the terminal (or, in tests, a script).
class KeySource {
 public:
  virtual ~KeySource() = default;
  // The next key; with wait false, 0 when none is pending.
  virtual int next_key(bool wait) = 0;
};

}  // namespace cw::ui
