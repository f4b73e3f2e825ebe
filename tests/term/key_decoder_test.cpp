/*
 * Feeds scripted bytes to a KeyDecoder and compares the keys that come out with the expected ones.
 * Time comes from a fixed clock that moves only when a test advances it, so the Esc timeout can be
 * checked to the millisecond without sleeping. Most behaviour is in a table of scripts played by
 * run(); the tests at the end look at what the table cannot show, such as the time left and a
 * timeout other than the default.
 */
#include "ui/term/key_decoder.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <variant>
#include <vector>

#include "base/clock.h"
#include "ui/keys.h"

namespace cw::term {
namespace {

namespace key = ui::key;

// A step of a script: bytes arriving, or time passing.
struct Bytes {
  // A string built from a plain literal ends at its first NUL, so a script with a NUL byte has to
  // build its text with nul_then().
  std::string text;
};
struct Wait {
  int ms;
};
using Step = std::variant<Bytes, Wait>;

// The encoding comes last and has a default, so only the Latin-1 rows need to name it.
struct DecoderCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<int> keys;  // every key next() gave, in order, over the whole script
  KeyDecoder::Encoding encoding = KeyDecoder::Encoding::kUtf8;
};

// Makes a failure show the name of the case instead of its bytes.
void PrintTo(const DecoderCase& c, std::ostream* os) { *os << c.name; }


std::vector<int> run(const DecoderCase& c) {
  FixedClock clock;
  // The waits of 24 and 25 ms in the table are chosen around this default timeout; a different
  // default would break those rows.
  KeyDecoder decoder(clock, KeyDecoder::kDefaultEscTimeoutMs, c.encoding);
  std::vector<int> keys;
  // Takes keys until next() gives 0, which means no key for now. Special keys with negative codes,
  // such as F9 as -8, do not end the loop.
  auto drain = [&] {
    while (const int k = decoder.next()) keys.push_back(k);
  };
  for (const Step& step : c.steps) {
    if (const auto* b = std::get_if<Bytes>(&step)) {
      decoder.feed(b->text);
    } else {
      clock.advance_ms(std::get<Wait>(step).ms);
    }
    // Draining after each step, waits included, matters for the result: in Esc, 25 ms, 'x' the Esc
    // must be taken before the 'x' is fed, because Esc and a letter arriving together mean
    // nothing.
    drain();
  }
  return keys;
}

// The NUL is added as a counted character, because a literal starting with NUL would give an empty
// string.
std::string nul_then(const char* rest) { return std::string(1, '\0') + rest; }

// Some literals are split, as in "\x1b" "1y", because a hex escape takes in every hex digit that
// follows it. Each row lists all the keys of its script, so a trailing 'x' or 'a' shows that the
// dropped bytes before it leaked nothing and that decoding went on. In the row on counting from
// the last byte, 40 ms pass in all, but the '[' restarts the count after 20, so the 'B' still
// completes the sequence.
const DecoderCase kCases[] = {
    // Plain bytes.
    {"printable ASCII as itself", {Bytes{"aZ~ 0"}}, {'a', 'Z', '~', ' ', '0'}},
    {"CR and LF are Enter", {Bytes{"\r\n"}}, {key::kEnter, key::kEnter}},
    {"BS and DEL are Backspace", {Bytes{"\x08\x7f"}}, {key::kBackspace, key::kBackspace}},
    {"control characters as their codes", {Bytes{"\x17\x01\x09\x19"}}, {key::kCtrlW, 1, key::kTab, key::kCtrlY}},
    {"NUL means no key", {Bytes{nul_then("x")}}, {'x'}},

    // The Esc timeout.
    {"lone Esc waits for its timeout", {Bytes{"\x1b"}, Wait{24}}, {}},
    {"lone Esc after its timeout", {Bytes{"\x1b"}, Wait{24}, Wait{1}}, {key::kEsc}},
    {"Esc then [ A quickly is Up", {Bytes{"\x1b"}, Wait{10}, Bytes{"[A"}, Wait{100}}, {key::kUp}},
    {"the timeout counts from the last byte", {Bytes{"\x1b"}, Wait{20}, Bytes{"["}, Wait{20}, Bytes{"B"}}, {key::kDown}},
    {"partial CSI then timeout: Esc and the bytes as typed", {Bytes{"\x1b[1;"}, Wait{25}}, {key::kEsc, '[', '1', ';'}},
    {"partial SS3 then timeout", {Bytes{"\x1bO"}, Wait{25}}, {key::kEsc, 'O'}},
    {"Esc Esc: the first at once, the second after the timeout", {Bytes{"\x1b\x1b"}, Wait{25}}, {key::kEsc, key::kEsc}},
    {"Alt and a letter (Esc and the letter at once) means nothing", {Bytes{"\x1bx\x1b" "1y"}}, {'y'}},
    {"Esc, then a letter after the timeout", {Bytes{"\x1b"}, Wait{25}, Bytes{"x"}}, {key::kEsc, 'x'}},
    {"Esc then Enter at once are both keys", {Bytes{"\x1b\r"}}, {key::kEsc, key::kEnter}},
    {"Esc then a sequence in one read", {Bytes{"\x1b\x1b[B"}}, {key::kEsc, key::kDown}},
    {"a sequence cut by Enter", {Bytes{"\x1b[\r"}}, {key::kEsc, '[', key::kEnter}},
    {"a sequence split over two reads", {Bytes{"\x1b[1"}, Wait{5}, Bytes{"5~"}}, {key::kF5}},

    // Cursor keys in every common form.
    {"CSI arrows", {Bytes{"\x1b[A\x1b[B\x1b[C\x1b[D"}}, {key::kUp, key::kDown, key::kRight, key::kLeft}},
    {"SS3 arrows", {Bytes{"\x1bOA\x1bOB\x1bOC\x1bOD"}}, {key::kUp, key::kDown, key::kRight, key::kLeft}},
    {"Home and End, all forms",
     {Bytes{"\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~"}},
     {key::kHome, key::kEnd, key::kHome, key::kEnd, key::kHome, key::kEnd, key::kHome, key::kEnd}},
    {"PgUp PgDn Ins Del", {Bytes{"\x1b[5~\x1b[6~\x1b[2~\x1b[3~"}}, {key::kPgUp, key::kPgDn, key::kIns, key::kDel}},
    {"xterm Ctrl forms",
     {Bytes{"\x1b[1;5D\x1b[1;5C\x1b[1;5H\x1b[1;5F\x1b[5;5~\x1b[6;5~"}},
     {key::kCtrlLeft, key::kCtrlRight, key::kCtrlHome, key::kCtrlEnd, key::kCtrlPgUp, key::kCtrlPgDn}},
    {"rxvt Ctrl forms",
     {Bytes{"\x1bOd\x1bOc\x1b[5^\x1b[6^\x1b[7^\x1b[8^"}},
     {key::kCtrlLeft, key::kCtrlRight, key::kCtrlPgUp, key::kCtrlPgDn, key::kCtrlHome, key::kCtrlEnd}},
    {"Ctrl-Home and Ctrl-End in the tilde form", {Bytes{"\x1b[1;5~\x1b[4;5~"}}, {key::kCtrlHome, key::kCtrlEnd}},
    {"Shift-arrows are the arrows", {Bytes{"\x1b[1;2A\x1b[a\x1b[2;2~"}}, {key::kUp, key::kUp, key::kIns}},
    {"Shift-Tab", {Bytes{"\x1b[Z"}}, {key::kShiftTab}},

    // Function keys.
    {"F1-F4 as SS3", {Bytes{"\x1bOP\x1bOQ\x1bOR\x1bOS"}}, {key::kF1, key::kF2, key::kF3, key::kF4}},
    {"F1-F5 as VT220", {Bytes{"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~"}},
     {key::kF1, key::kF2, key::kF3, key::kF4, key::kF5}},
    {"F6-F10", {Bytes{"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"}},
     {key::kF6, key::kF7, key::kF8, key::kF9, key::kF10}},
    {"F9 is -8", {Bytes{"\x1b[20~"}}, {-8}},
    {"linux console F1-F5", {Bytes{"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E"}},
     {key::kF1, key::kF2, key::kF3, key::kF4, key::kF5}},

    // Keys the program has no code for mean nothing, and do not leak bytes.
    {"Alt forms and modified function keys are dropped", {Bytes{"\x1b[1;3D\x1b[1;2P\x1b[20;5~\x1b[1;5A"}}, {}},
    {"F11, F12 and unknown sequences are dropped whole", {Bytes{"\x1b[23~\x1b[24~\x1b[?1;2c\x1b[200~x"}}, {'x'}},
    {"a sequence with intermediates is dropped whole", {Bytes{"\x1b[2 qx"}}, {'x'}},
    {"application keypad", {Bytes{"\x1bOM\x1bOp\x1bOy\x1bOk\x1bOn"}}, {key::kEnter, '0', '9', '+', '.'}},

    // Typed characters above ASCII.
    {"UTF-8 letters become their CP437 bytes", {Bytes{"é\xc3\xb1\xc3\x9c£"}}, {0x82, 0xA4, 0x9A, 0x9C}},
    {"UTF-8 box line becomes its CP437 byte", {Bytes{"│"}}, {0xB3}},
    {"a character with no CP437 glyph is dropped", {Bytes{"€x"}}, {'x'}},
    {"a symbol of the control range is not a control key", {Bytes{"☺←x"}}, {'x'}},
    {"UTF-8 split over two reads", {Bytes{"\xc3"}, Bytes{"\xa9"}}, {0x82}},
    {"cut-off UTF-8 is dropped after the timeout", {Bytes{"\xc3"}, Wait{25}, Bytes{"a"}}, {'a'}},
    {"UTF-8 interrupted by ASCII", {Bytes{"\xe2\x94" "a"}}, {'a'}},
    {"invalid and stray bytes are dropped", {Bytes{"\xff\x80\xc0\xaf" "a"}}, {'a'}},
    {"Latin-1 input", {Bytes{"\xe9\xf1" "a"}}, {0x82, 0xA4, 'a'}, KeyDecoder::Encoding::kLatin1},
    {"Latin-1 bytes with no glyph are dropped", {Bytes{"\x80\xa4" "a"}}, {'a'}, KeyDecoder::Encoding::kLatin1},
};

class KeyDecoderCases : public ::testing::TestWithParam<DecoderCase> {};

// The whole list is compared, so an extra key, a missing key or a wrong order fails the case.
TEST_P(KeyDecoderCases, DecodesTheScript) { EXPECT_EQ(run(GetParam()), GetParam().keys); }

INSTANTIATE_TEST_SUITE_P(Scripts, KeyDecoderCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DecoderCase>& info) {
                           // Case names are written as sentences, so characters not allowed in a
                           // test name become underscores: "F1-F4 as SS3" becomes F1_F4_as_SS3.
                           // The results must stay distinct.
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

TEST(KeyDecoder, TellsHowLongToWaitForTheRestOfASequence) {
  FixedClock clock;
  KeyDecoder decoder(clock);
  // -1 means that nothing is held, so there is no timeout to wait for.
  EXPECT_EQ(decoder.ms_until_timeout(), -1);
  decoder.feed("\x1b");
  // The Esc is held back, since it may be the start of a sequence.
  EXPECT_EQ(decoder.next(), 0);
  EXPECT_EQ(decoder.ms_until_timeout(), 25);
  clock.advance_ms(10);
  EXPECT_EQ(decoder.ms_until_timeout(), 15);
  clock.advance_ms(30);
  // 40 ms have now passed, 15 more than the timeout; the answer stops at 0 and does not go
  // negative. The Esc stays held until next() is called.
  EXPECT_EQ(decoder.ms_until_timeout(), 0);
  EXPECT_EQ(decoder.next(), key::kEsc);
  EXPECT_EQ(decoder.ms_until_timeout(), -1);
  EXPECT_FALSE(decoder.holds_bytes());
}

TEST(KeyDecoder, TimeoutIsConfigurable) {
  FixedClock clock;
  KeyDecoder decoder(clock, 50);
  decoder.feed("\x1b");
  // The limit is inclusive: 49 ms give nothing, and the key comes at exactly 50.
  clock.advance_ms(49);
  EXPECT_EQ(decoder.next(), 0);
  clock.advance_ms(1);
  EXPECT_EQ(decoder.next(), key::kEsc);
}

TEST(KeyDecoder, OverlongSequenceIsNotSwallowed) {
  FixedClock clock;
  KeyDecoder decoder(clock);
  // 42 bytes with no final byte to end the sequence. The clock never moves here, so the Esc and
  // the '[' must come out because of the length alone, not through the timeout.
  decoder.feed("\x1b[" + std::string(40, '1'));
  EXPECT_EQ(decoder.next(), key::kEsc);
  EXPECT_EQ(decoder.next(), '[');
}

}  // namespace
}  // namespace cw::term
