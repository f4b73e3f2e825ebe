#include "ui/term/key_decoder.h"

#include <vector>

#include "ui/keys.h"
#include "base/cp437.h"

namespace cw::term {

namespace {

namespace key = ui::key;

constexpr char kEscByte = 0x1B;
// Longest escape sequence taken as one key; anything longer is not a key
// sequence, and its Esc is read as the Esc key.
constexpr size_t kMaxSequence = 24;

struct Modifiers {
  bool shift = false, alt = false, ctrl = false;
  bool any() const { return shift || alt || ctrl; }
};

// xterm encodes modifiers as 1 + (shift 1 | alt 2 | ctrl 4 | meta 8).
Modifiers modifiers_from(int code) {
  Modifiers m;
  if (code < 2) return m;
  const int bits = code - 1;
  m.shift = bits & 1;
  m.alt = (bits & 2) || (bits & 8);
  m.ctrl = bits & 4;
  return m;
}

// The PC keyboard gives Alt forms and most Ctrl forms codes of their own
// that the program does not use, so a modified key without a code in
// ui/keys.h means nothing (0) rather than the plain key.
int arrow_or_home(char final, Modifiers m) {
  if (m.alt) return 0;
  switch (final) {
    case 'A': return m.ctrl ? 0 : key::kUp;
    case 'B': return m.ctrl ? 0 : key::kDown;
    case 'C': return m.ctrl ? key::kCtrlRight : key::kRight;
    case 'D': return m.ctrl ? key::kCtrlLeft : key::kLeft;
    case 'H': return m.ctrl ? key::kCtrlHome : key::kHome;
    case 'F': return m.ctrl ? key::kCtrlEnd : key::kEnd;
    default: return 0;
  }
}

int function_key(int n, Modifiers m) {
  if (m.any()) return 0;  // Shift-F1 and the like are other keys on the PC
  if (n == 1) return key::kF1;
  if (n >= 2 && n <= 10) return key::kF2 - (n - 2);
  return 0;
}

// The "ESC [ n ~" family (VT220, xterm, linux console, rxvt).
int tilde_key(int n, Modifiers m) {
  if (m.alt) return 0;
  switch (n) {
    case 1: case 7: return m.ctrl ? key::kCtrlHome : key::kHome;
    case 4: case 8: return m.ctrl ? key::kCtrlEnd : key::kEnd;
    case 5: return m.ctrl ? key::kCtrlPgUp : key::kPgUp;
    case 6: return m.ctrl ? key::kCtrlPgDn : key::kPgDn;
    case 2: return m.ctrl ? 0 : key::kIns;
    case 3: return m.ctrl ? 0 : key::kDel;
    case 11: case 12: case 13: case 14: case 15: return function_key(n - 10, m);
    case 17: case 18: case 19: case 20: case 21: return function_key(n - 11, m);
    default: return 0;
  }
}

// SS3 keys of the application keypad: digits and operators as typed.
int keypad_key(char final) {
  if (final >= 'p' && final <= 'y') return '0' + (final - 'p');
  switch (final) {
    case 'j': return '*';
    case 'k': return '+';
    case 'l': return ',';
    case 'm': return '-';
    case 'n': return '.';
    case 'o': return '/';
    case 'X': return '=';
    case 'M': return key::kEnter;
    default: return 0;
  }
}

std::vector<int> parse_params(std::string_view text) {
  std::vector<int> params;
  int value = 0;
  bool any = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      if (value > 9999) value = 9999;
      any = true;
    } else if (c == ';') {
      params.push_back(any ? value : 1);
      value = 0;
      any = false;
    }
  }
  if (any || !params.empty()) params.push_back(any ? value : 1);
  return params;
}

// A complete CSI sequence: parameters, then the final byte.
int csi_key(std::string_view param_text, char final) {
  if (!param_text.empty() && (param_text[0] < '0' || param_text[0] > ';')) return 0;  // private (?, >, <)
  const std::vector<int> params = parse_params(param_text);
  const int first = params.empty() ? 1 : params[0];
  Modifiers m = params.size() >= 2 ? modifiers_from(params[1]) : Modifiers{};
  switch (final) {
    case 'A': case 'B': case 'C': case 'D': case 'H': case 'F':
      return arrow_or_home(final, m);
    case 'P': case 'Q': case 'R': case 'S':
      return function_key(1 + (final - 'P'), m);
    case 'Z':
      return key::kShiftTab;
    case 'a': case 'b': case 'c': case 'd':  // rxvt Shift-arrows
      return arrow_or_home(static_cast<char>(final - 'a' + 'A'), Modifiers{});
    case '~':
      return tilde_key(first, m);
    case '^':  // rxvt Ctrl forms
      m.ctrl = true;
      return tilde_key(first, m);
    case '$':  // rxvt Shift forms
      m.shift = true;
      return tilde_key(first, m);
    case '@':  // rxvt Ctrl-Shift forms
      m.ctrl = m.shift = true;
      return tilde_key(first, m);
    default:
      return 0;
  }
}

// A complete SS3 sequence (ESC O, optionally a modifier digit, final).
int ss3_key(std::string_view param_text, char final) {
  const std::vector<int> params = parse_params(param_text);
  const Modifiers m = params.empty() ? Modifiers{} : modifiers_from(params.back());
  switch (final) {
    case 'A': case 'B': case 'C': case 'D': case 'H': case 'F':
      return arrow_or_home(final, m);
    case 'P': case 'Q': case 'R': case 'S':
      return function_key(1 + (final - 'P'), m);
    case 'a': case 'b': case 'c': case 'd': {  // rxvt Ctrl-arrows
      Modifiers ctrl;
      ctrl.ctrl = true;
      return arrow_or_home(static_cast<char>(final - 'a' + 'A'), ctrl);
    }
    default:
      return keypad_key(final);
  }
}

// A byte below 0x80 other than Esc.
int ascii_key(unsigned char b) {
  switch (b) {
    case 0x00: return 0;  // Ctrl-Space: no key of the program
    case '\r': case '\n': return key::kEnter;
    case 0x7F: return key::kBackspace;  // most terminals send DEL for Backspace
    default: return b;
  }
}

}  // namespace

KeyDecoder::KeyDecoder(const Clock& clock, int esc_timeout_ms, Encoding encoding)
    : clock_(clock), esc_timeout_ms_(esc_timeout_ms), encoding_(encoding) {}

void KeyDecoder::feed(std::string_view bytes) {
  if (bytes.empty()) return;
  buffer_.append(bytes);
  last_byte_ms_ = clock_.now_ms();
}

bool KeyDecoder::timed_out() const { return clock_.now_ms() - last_byte_ms_ >= esc_timeout_ms_; }

int KeyDecoder::ms_until_timeout() const {
  if (buffer_.empty()) return -1;
  const int64_t left = last_byte_ms_ + esc_timeout_ms_ - clock_.now_ms();
  return left > 0 ? static_cast<int>(left) : 0;
}

int KeyDecoder::next() {
  while (!buffer_.empty()) {
    const Step step = decode(buffer_, timed_out());
    if (!step.complete) return 0;
    buffer_.erase(0, step.consumed);
    if (step.key != 0) return step.key;
  }
  return 0;
}

KeyDecoder::Step KeyDecoder::decode(std::string_view bytes, bool timed_out) const {
  const auto b = static_cast<unsigned char>(bytes[0]);
  if (b == kEscByte) return decode_escape(bytes, timed_out);
  if (b >= 0x80) return decode_high(bytes, timed_out);
  return {true, 1, ascii_key(b)};
}

KeyDecoder::Step KeyDecoder::decode_escape(std::string_view bytes, bool timed_out) const {
  const Step lone_esc{true, 1, key::kEsc};
  const Step wait{false, 0, 0};
  if (bytes.size() < 2) return timed_out ? lone_esc : wait;
  const char introducer = bytes[1];
  if (introducer != '[' && introducer != 'O') {
    // Esc with a printable character right behind it is how terminals
    // send Alt and a key. On the PC those were keys of their own that the
    // program does not use, so they mean nothing here too, rather than an
    // Esc that would throw away the entry being typed.
    if (introducer >= 0x20 && introducer < 0x7F) return {true, 2, 0};
    return lone_esc;  // Esc, then a control key (or another Esc)
  }

  size_t i = 2;
  // Linux console F1-F5: ESC [ [ A .. E.
  if (introducer == '[' && bytes.size() > 2 && bytes[2] == '[') {
    if (bytes.size() < 4) return timed_out ? lone_esc : wait;
    const char f = bytes[3];
    if (f >= 'A' && f <= 'E') return {true, 4, function_key(1 + (f - 'A'), {})};
    return lone_esc;
  }
  // Parameter bytes (digits, ';', and the private markers < = > ?).
  while (i < bytes.size() && bytes[i] >= 0x30 && bytes[i] <= 0x3F) ++i;
  if (i >= bytes.size()) return (timed_out || i >= kMaxSequence) ? lone_esc : wait;
  if (i >= kMaxSequence) return lone_esc;
  const char final = bytes[i];
  const std::string_view params = bytes.substr(2, i - 2);
  if (introducer == '[') {
    if (final == '$' || (final >= 0x40 && final <= 0x7E)) return {true, i + 1, csi_key(params, final)};
    if (final >= 0x20 && final <= 0x2F) {
      // Intermediate bytes: a sequence the program has no key for; skip it
      // whole once it is complete.
      size_t j = i;
      while (j < bytes.size() && bytes[j] >= 0x20 && bytes[j] <= 0x2F) ++j;
      if (j >= bytes.size()) return (timed_out || j >= kMaxSequence) ? lone_esc : wait;
      if (bytes[j] >= 0x40 && bytes[j] <= 0x7E) return {true, j + 1, 0};
    }
    return lone_esc;  // not a sequence: Esc, then the bytes as typed
  }
  if (final >= 0x40 && final <= 0x7E) return {true, i + 1, ss3_key(params, final)};
  return lone_esc;
}

KeyDecoder::Step KeyDecoder::decode_high(std::string_view bytes, bool timed_out) const {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const auto as_cp437 = [](char32_t cp) {
    auto byte = unicode_to_cp437(cp);
    return byte ? static_cast<int>(*byte) : 0;
  };
  if (encoding_ == Encoding::kLatin1) return {true, 1, as_cp437(lead)};

  size_t length;
  char32_t cp;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07;
  } else {
    return {true, 1, 0};  // a stray continuation byte or an invalid lead
  }
  for (size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return timed_out ? Step{true, 1, 0} : Step{false, 0, 0};
    const auto c = static_cast<unsigned char>(bytes[i]);
    if ((c & 0xC0) != 0x80) return {true, i, 0};  // cut short: drop what came so far
    cp = (cp << 6) | (c & 0x3F);
  }
  return {true, length, as_cp437(cp)};
}

}  // namespace cw::term
