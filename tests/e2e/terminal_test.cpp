// The terminal backend end to end: cw_demo runs in a pseudo-terminal and
// its screen is read back through a terminal emulator.
#include <signal.h>

#include <gtest/gtest.h>

#include <ostream>

#include "pty_harness.h"

namespace cw::e2e {
namespace {

// Runs the demo program under several terminal types, locales and sizes and checks what the
// emulator then shows: glyphs, colours, attributes, cursor and key codes. Each test calls start()
// first, which launches the demo and waits until it has drawn its screen; demo() may be used only
// after that. Tests then send keys and wait for the highlight or the "Last key" line to change
// before they inspect cells. The last groups end the demo by Esc, by a fault or by a signal and
// check that the terminal is handed back in order.
const std::string kDemo = std::string(CW_BINARY_DIR) + "/tests/cw_demo";

// Menu items of the demo and where they start (one blank before the name).
constexpr int kMenuRow = 12;
constexpr int kBasicsCol = 2;
constexpr int kDevelopmentCol = 11;
constexpr int kQuitCol = 47;

// The value replaces the harness's own xterm-256color, and with it the capabilities the demo
// finds.
PtyOptions with_term(const char* term) {
  PtyOptions options;
  options.env["TERM"] = term;
  return options;
}

PtyOptions sized(int rows, int cols) {
  PtyOptions options;
  options.rows = rows;
  options.cols = cols;
  return options;
}

// Shared by the plain tests and, through inheritance, by the parameterized fault and signal tests.
class DemoTest : public ::testing::Test {
 protected:
  void start(PtyOptions options = {}) {
    demo_ = std::make_unique<PtyProcess>(kDemo, options);
    // Zero stands there before any key was sent, so this text means the first screen is up and the
    // demo is ready for input.
    ASSERT_TRUE(demo_->wait_for_text("Last key: 0")) << demo_->screen_text();
  }
  PtyProcess& demo() { return *demo_; }
  // The highlighted menu item is black on white.
  bool highlighted(int col) {
    const CellInfo c = demo_->cell(kMenuRow, col);
    // Palette entries 7 and 0. This works on colour terminals only; the monochrome test looks at
    // the reverse attribute of the same cell instead.
    return c.bg.is_index(7) && c.fg.is_index(0);
  }
  std::unique_ptr<PtyProcess> demo_;
};

TEST_F(DemoTest, FrameGlyphsAreUnicodeBoxCharacters) {
  start();
  struct Case { int row, col; const char* glyph; };
  const Case cases[] = {
      {1, 0, "╔"}, {1, 1, "═"}, {1, 79, "╗"}, {2, 0, "║"}, {2, 79, "║"},
      {22, 0, "╚"}, {22, 40, "═"}, {22, 79, "╝"},
  };
  for (const Case& c : cases) EXPECT_EQ(demo().cell(c.row, c.col).glyph, c.glyph) << c.row << "," << c.col;
  // The row must fill the width exactly: 21 characters up to the last box glyph, 58 blanks and the
  // right border make 80.
  EXPECT_EQ(demo().row_text(3), "║ Boxes: ┌─┬─┐│├┼┤└┴┘" + std::string(58, ' ') + "║");
  EXPECT_NE(demo().row_text(4).find("Shades: ░▒▓█▄▀▌▐■"), std::string::npos) << demo().row_text(4);
  EXPECT_NE(demo().row_text(6).find("Latin: éä£ß°½"), std::string::npos) << demo().row_text(6);
}

// Checks the screen and the raw bytes, because the emulator may swallow a stray control byte
// without a trace on the screen. Backspace, tab, line feed, carriage return and escape are not in
// the list, as normal terminal output may contain them.
TEST_F(DemoTest, ControlRangeBytesShowAsTheirGlyphs) {
  start();
  EXPECT_NE(demo().row_text(5).find("Data: ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼⌂"), std::string::npos)
      << demo().row_text(5);
  // Not one of them reached the terminal as a control code.
  for (char control : {'\x01', '\x02', '\x03', '\x04', '\x05', '\x06', '\x0b', '\x0c', '\x0e',
                       '\x0f', '\x10', '\x11', '\x12', '\x13', '\x14', '\x7f'})
    EXPECT_EQ(demo().raw_output().find(control), std::string::npos) << "control byte " << int(control);
}

TEST_F(DemoTest, NonUnicodeLocaleDrawsLinesAndAsciiStandIns) {
  // screen-256color: libvterm 0.1.4 puts the cursor one cell too far after
  // the "repeat character" sequence that curses uses for xterm outside
  // UTF-8, which would break the frame in the emulator, not in the program.
  PtyOptions options = with_term("screen-256color");
  options.env["LC_ALL"] = "C";
  start(options);
  // Box lines come from the terminal's line-drawing set (double lines as
  // single ones); everything else as printable ASCII.
  EXPECT_EQ(demo().cell(1, 0).glyph, "┌");
  EXPECT_EQ(demo().cell(1, 1).glyph, "─");
  EXPECT_EQ(demo().cell(2, 0).glyph, "│");
  EXPECT_EQ(demo().cell(1, 79).glyph, "┐");
  EXPECT_EQ(demo().cell(22, 79).glyph, "┘") << demo().screen_text();
  EXPECT_NE(demo().row_text(5).find("Data: oo*****#o#*****><|!PS-|^v><L-^v^"), std::string::npos)
      << demo().row_text(5);
  // The pound and degree signs survive although only ASCII bytes are sent: the VT100 line-drawing
  // set has both. The other four letters and signs get look-alikes.
  EXPECT_NE(demo().row_text(6).find("Latin: ea£B°/"), std::string::npos) << demo().row_text(6);
  for (unsigned char c : demo().raw_output()) EXPECT_LT(c, 0x80) << "a byte above ASCII reached the terminal";
}

TEST_F(DemoTest, ColoursAndAttributesFollowThePcAttribute) {
  start();
  struct Case { const char* what; int row, col, fg, bg; bool blink; };
  // The low four bits of a PC attribute are the foreground, the next three the background, the top
  // bit blink. PC colours count blue as 1 and red as 4, terminal palettes the reverse. So 0x1E has
  // foreground 14, which is palette 11, on background 1, which is palette 4.
  const Case cases[] = {
      {"red on black (0x04)", 8, 2, 1, 0, false},
      {"bright yellow on blue (0x1E)", 8, 8, 11, 4, false},
      {"blinking bright white (0x8F)", 8, 32, 15, 0, true},
      {"green (0x02)", 8, 43, 2, 0, false},
      {"black on cyan (0x30)", 8, 50, 0, 6, false},
      {"white on black (0x07)", 5, 2, 7, 0, false},
      {"bright white on blue title (0x1F)", 0, 2, 15, 4, false},
  };
  for (const Case& c : cases) {
    const CellInfo cell = demo().cell(c.row, c.col);
    EXPECT_TRUE(cell.fg.is_index(c.fg)) << c.what << ": fg index " << cell.fg.index;
    EXPECT_TRUE(cell.bg.is_index(c.bg)) << c.what << ": bg index " << cell.bg.index;
    EXPECT_EQ(cell.blink, c.blink) << c.what;
  }
  EXPECT_TRUE(demo().screen_contains("Display: colour"));
}

// Without colour, the PC attribute has to be told apart by other means: 0x70 turns into reverse,
// the bright bit into bold and foreground 1 into underline.
TEST_F(DemoTest, MonochromeTerminalUsesReverseBoldUnderline) {
  start(with_term("vt100"));
  EXPECT_TRUE(demo().screen_contains("Display: monochrome"));
  const CellInfo inverse = demo().cell(9, 14);  // 0x70
  EXPECT_TRUE(inverse.reverse);
  const CellInfo bright = demo().cell(9, 24);  // 0x0F
  EXPECT_TRUE(bright.bold);
  EXPECT_FALSE(bright.reverse);
  const CellInfo underline = demo().cell(9, 2);  // 0x01
  EXPECT_TRUE(underline.underline);
  const CellInfo plain = demo().cell(5, 2);  // 0x07
  EXPECT_FALSE(plain.reverse || plain.bold || plain.underline);
  EXPECT_TRUE(demo().cell(kMenuRow, kBasicsCol).reverse);  // the highlight
  // The cell that holds 0x8F in the colour test: blink does not depend on colour.
  EXPECT_TRUE(demo().cell(8, 32).blink);
}

TEST_F(DemoTest, LeftAndRightMoveTheHighlightAndWrap) {
  start();
  EXPECT_TRUE(highlighted(kBasicsCol));
  EXPECT_FALSE(highlighted(kDevelopmentCol));
  demo().send(Key::kRight);
  ASSERT_TRUE(demo().wait_until([&] { return highlighted(kDevelopmentCol); })) << demo().screen_text();
  EXPECT_FALSE(highlighted(kBasicsCol));
  EXPECT_TRUE(demo().wait_for_row_text(24, "Last key: 4"));
  demo().send(Key::kLeft);
  // The first Left returns to the first item, the second wraps round to the last.
  demo().send(Key::kLeft);
  ASSERT_TRUE(demo().wait_until([&] { return highlighted(kQuitCol); })) << demo().screen_text();
  EXPECT_TRUE(demo().wait_for_row_text(24, "Last key: 19"));
  const CursorInfo cursor = demo().cursor();
  EXPECT_EQ(cursor.row, kMenuRow);
  // The highlight starts on the blank before the name, the cursor stands on the name's first
  // letter.
  EXPECT_EQ(cursor.col, kQuitCol + 1);
  EXPECT_TRUE(cursor.visible);
}

TEST_F(DemoTest, KeysArriveAsTheirProgramCodes) {
  start();
  struct Case { std::string bytes; int code; };
  // Neighbouring cases must have different codes, or the wait would be met by the text the
  // previous key left. Esc and "c" cannot be listed, since the demo acts on them. The two raw
  // sequences are other encodings of Home and End.
  const Case cases[] = {
      {key_bytes(Key::kF9), -8}, {key_bytes(Key::kF1), 28}, {key_bytes(Key::kCtrlLeft), 26},
      {key_bytes(Key::kCtrlPgDn), 30}, {key_bytes(Key::kPgUp), 18}, {key_bytes(Key::kDel), 7},
      {key_bytes(Key::kBackspace), 8}, {key_bytes(Key::kEnter), 13}, {ctrl('W'), 23},
      {key_bytes(Key::kShiftTab), 271}, {"\x1bOH", 1}, {"\x1b[4~", 6}, {"x", 'x'},
      {"\xc3\xa9", 130},  // UTF-8 e-acute: its CP437 byte
  };
  for (const Case& c : cases) {
    // The blank after the number keeps 1 from matching 18 or 13.
    demo().send(c.bytes);
    EXPECT_TRUE(demo().wait_for_row_text(24, "Last key: " + std::to_string(c.code) + " "))
        << "code " << c.code << ", row 24: " << demo().row_text(24);
  }
}

TEST_F(DemoTest, CursorCanBeHidden) {
  start();
  EXPECT_TRUE(demo().cursor().visible);
  demo().send("c");
  EXPECT_TRUE(demo().wait_until([&] { return !demo().cursor().visible; }));
  demo().send("c");
  EXPECT_TRUE(demo().wait_until([&] { return demo().cursor().visible; }));
}

TEST_F(DemoTest, TooSmallTerminalAsksToEnlargeThenRedraws) {
  start();
  // Moves away from the starting state, so the end of the test can tell a redraw that kept the
  // highlight and last key from a fresh start.
  demo().send(Key::kRight);
  ASSERT_TRUE(demo().wait_until([&] { return highlighted(kDevelopmentCol); }));
  demo().resize(20, 70);
  ASSERT_TRUE(demo().wait_for_text("needs a terminal of at least 80")) << demo().screen_text();
  // The message gives columns first, while resize() takes rows first.
  EXPECT_TRUE(demo().wait_for_text("70x20"));
  EXPECT_FALSE(demo().screen_contains("Last key"));
  demo().resize(25, 80);
  ASSERT_TRUE(demo().wait_for_text("Last key: 4")) << demo().screen_text();
  EXPECT_EQ(demo().cell(1, 0).glyph, "╔");
  EXPECT_EQ(demo().cell(22, 79).glyph, "╝");
  EXPECT_TRUE(highlighted(kDevelopmentCol));
  EXPECT_FALSE(demo().screen_contains("needs a terminal"));
}

TEST_F(DemoTest, LargerTerminalShowsTheScreenTopLeft) {
  start(sized(30, 100));
  EXPECT_EQ(demo().cell(1, 0).glyph, "╔");
  EXPECT_EQ(demo().cell(1, 79).glyph, "╗");
  // Column 80 is the first one outside the demo's 80 by 25 screen and 99 the last of the terminal.
  for (int row = 0; row < 30; ++row)
    for (int col : {80, 85, 99}) EXPECT_EQ(demo().cell(row, col).glyph, " ") << row << "," << col;
  EXPECT_EQ(demo().row_text(27), "");
  const CellInfo outside = demo().cell(27, 90);
  EXPECT_TRUE(outside.bg.is_index(0) || outside.bg.kind == Color::Kind::kDefault);
}

TEST_F(DemoTest, LoneEscEndsTheProgramAndRestoresTheTerminal) {
  start();
  EXPECT_TRUE(demo().alternate_screen());
  demo().send(Key::kEsc);  // nothing follows it: the decoder must take it alone
  const auto status = demo().wait_exit();
  ASSERT_TRUE(status) << "the demo did not take the lone Esc";
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
  EXPECT_FALSE(demo().alternate_screen());
  EXPECT_TRUE(demo().cursor().visible);
  EXPECT_TRUE(demo().line_modes_restored());
  EXPECT_TRUE(demo().terminal_restored());
}

TEST_F(DemoTest, EscOnATerminalWithoutAlternateScreenOrCursorHidingRestores) {
  start(with_term("vt100"));
  // A VT100 cannot hide its cursor: a hidden one is parked in the corner.
  demo().send("c");
  // Row 24, column 79 is the last cell of the default 25 by 80 screen.
  ASSERT_TRUE(demo().wait_until([&] { return demo().cursor().row == 24 && demo().cursor().col == 79; }));
  demo().send(Key::kEsc);
  const auto status = demo().wait_exit();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
  EXPECT_TRUE(demo().terminal_restored());
}

// One way to make the demo fail: `key` triggers it, and `exited` decides whether code_or_signal is
// an exit code or a signal number.
struct FaultCase {
  const char* what;
  const char* key;
  bool exited;
  int code_or_signal;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FaultCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.what; }

class DemoFaultTest : public DemoTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(DemoFaultTest, FaultEndsTheProgramAndRestoresTheTerminal) {
  start();
  EXPECT_TRUE(demo().alternate_screen());
  demo().send(GetParam().key);
  const auto status = demo().wait_exit();
  ASSERT_TRUE(status) << GetParam().what;
  EXPECT_EQ(status->exited, GetParam().exited);
  EXPECT_EQ(status->exited ? status->code : status->signal, GetParam().code_or_signal);
  EXPECT_TRUE(demo().terminal_restored()) << GetParam().what;
}

// An exception nobody catches ends in std::terminate(), which calls abort(), hence a signal
// instead of an exit code.
const FaultCase kFaults[] = {
    {"exception_unwinding_through_main", "F", true, 1},
    {"uncaught_exception", "U", false, SIGABRT},
    {"exit_from_inside", "X", true, 3},
};

// Test names may hold only letters, digits and underscores and must be unique, which binds the
// `what` strings too.
INSTANTIATE_TEST_SUITE_P(Faults, DemoFaultTest, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.what); });

class DemoSignalTest : public DemoTest, public ::testing::WithParamInterface<int> {};

TEST_P(DemoSignalTest, SignalEndsTheProgramAndRestoresTheTerminal) {
  start();
  EXPECT_TRUE(demo().alternate_screen());
  demo().send("c");  // cursor hidden while the signal comes
  // The signal must not overtake the "c", or the visible cursor checked at the end would prove
  // nothing.
  ASSERT_TRUE(demo().wait_until([&] { return !demo().cursor().visible; }));
  demo().kill(GetParam());
  const auto status = demo().wait_exit();
  ASSERT_TRUE(status) << "the demo did not end on signal " << GetParam();
  // The demo has to die of the signal itself; cleaning up and then leaving with an exit code would
  // fail here.
  EXPECT_TRUE(status->signaled);
  EXPECT_EQ(status->signal, GetParam());
  EXPECT_FALSE(demo().alternate_screen());
  EXPECT_TRUE(demo().cursor().visible);
  EXPECT_TRUE(demo().line_modes_restored());
}

INSTANTIATE_TEST_SUITE_P(Signals, DemoSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
}  // namespace cw::e2e
