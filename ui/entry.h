#pragma once
// Field entry: a form queues fields (row, column, variable, picture,
// validity condition) and reads them. Variables are bound by reference and
// must outlive the read.
//
//   Entry e(console, settings);
//   e.field(8, 13, "MCOST", mcost, "@!", [&] { return !is_blank(mcost); });
//   int last = e.read();   // 23 Ctrl-W, 27 Esc, ...
//
// Keys while a field is edited:
//   characters       typed at the cursor as the picture allows (refused ones beep)
//   Left, Right      one position; literals are skipped
//   Ctrl-Left/Right  previous / next word
//   Home, End        first position; after the last non-blank character
//   Backspace        deletes the character left of the cursor
//   Del              deletes the character under the cursor
//   Ctrl-Y           blanks from the cursor to the end of the field
//   Ctrl-U           gives the field back the value it had when it was entered
//   Ins              switches insert mode (run-wide, kept between reads)
//   Enter, Down, Tab next field; leaving the last field ends the read
//   Up, Shift-Tab    previous field; Up in the first field stays there
//   Ctrl-Home        first field
//   PgDn, PgUp, Ctrl-W  end the read, keeping all edits
//   Esc              ends the read at once; the field being edited gets back
//                    its value from when it was entered, other fields keep
//                    their edits
// A field is left (by any key but Esc) only when its value can be stored and
// its condition holds; otherwise the cursor returns to its start and a beep
// sounds. A number that its picture cannot hold (one a program put there,
// such as a computed quantity, since a typed one always fits) is refused the
// same way, edited or not, and a read ended by PgDn, PgUp or Ctrl-W goes to
// the first field whose number does not fit instead of ending. With
// EntrySettings::messages set, a refused number or date says why in the
// message row 24 ("Too large for this field: at most 99999.99", "No month
// 13: the month comes first, MM/DD/YY"); the row comes back as it was when
// the field is left or the read ends. In fields with literals (dates, phones) Del and Backspace blank a
// position instead of pulling the rest left, and insert mode does not apply,
// so every character keeps its place.
//
// Numbers: the first digit typed (or a minus sign) replaces the old value;
// "." right-aligns the digits typed so far before the decimal point and
// moves to the decimals; leaving stores the number typed ("12.5" shows as
// 12.50). A number can only be typed into the positions of its picture, so
// every value typed fits. A field that was not edited never changes its
// variable, even when the value could not be shown in full (it shows
// asterisks, and the field is not left until a number that fits is typed).
//
// Dates are typed as MM/DD/YY into "99/99/99"; the two-digit year is placed
// by Date::parse_mdy around today. An impossible or partly filled date is
// refused (the default) or stored as the empty date, per field.
//
// Typing into the last position of a field leaves it, unless
// EntrySettings::confirm asks for a confirming key.
//
// read() returns, and leaves as the console's last key, the key that ended
// the read: Ctrl-W 23, Esc 27, Enter 13, PgDn 3, PgUp 18, Down 24, Tab 9, or
// the character typed into the last position of the last field.
//
// Hot keys: a key bound with Console::set_hotkey calls its procedure while a
// field is edited. Before the call the field's text is stored in its
// variable when it can be; during it Console::active_field() names the
// field (ActiveField::var_name is the field's name; assign sets the variable
// and shows it). When the procedure returns, every field shows its
// variable and editing goes on in the same field. A hot key does not fire
// again from inside its own procedure.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/date.h"
#include "ui/color_scheme.h"
#include "ui/console.h"
#include "ui/picture.h"

namespace cw::ui {

// The run-wide settings of field entry (confirming a full field, the
// delimiters around queued fields, insert mode): one object for the whole run, shared by every read.
struct EntrySettings {
  // true: a field filled to its last position waits for a key to leave it.
  bool confirm = false;
  // Fields queued while this is on stand between these two characters, one
  // column before and one after the field.
  bool delimiters = false;
  char open_delimiter = '[';
  char close_delimiter = ']';
  // Switched by Ins; starts in overwrite mode.
  bool insert = false;
  // Today's date for the two-digit-year window of date fields; the system
  // clock when null.
  const Clock* clock = nullptr;
  // The colours of the message row, where a refused value says why; with
  // none, a refusal is only the beep.
  const ColorScheme* messages = nullptr;
};

// What a date field does with an impossible or partly filled date.
enum class BadDate {
  kRefuse,      // the field stays (beep), like a failing condition
  kStoreEmpty,  // the variable becomes the empty date, without a message
};

// Tested whenever a field is left by any key but Esc; reads the bound
// variables, which already hold the field's new value.
using Condition = std::function<bool()>;

// The beep of a refused key, value or condition.
inline constexpr Tone kRefusalTone{800, 1};

class Entry {
 public:
  Entry(Console& console, EntrySettings& settings);
  ~Entry();
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;

  // Queue a field and show it in the standard colour of the current colour
  // string (the field being edited takes its enhanced colour).
  // Text: width is the template's length, or without one the variable's.
  Entry& field(int row, int col, std::string name, std::string& var, const Picture& picture = {},
               Condition valid = {});
  // Number: the picture's template gives width and decimals
  // (kDefaultNumberMask without one).
  Entry& field(int row, int col, std::string name, double& var, const Picture& picture = {},
               Condition valid = {});
  // Date: always shown and typed as MM/DD/YY ("99/99/99").
  Entry& field(int row, int col, std::string name, Date& var, BadDate bad_date = BadDate::kRefuse,
               Condition valid = {});

  // Edits the queued fields from the first; returns the key that ended the
  // entry. The queue is empty afterwards. With no fields queued it returns 0
  // at once.
  int read();
  // Drops the queued fields without reading them (CLEAR GETS).
  void clear();
  size_t size() const { return fields_.size(); }

  class Field;

 private:
  Date today() const;
  Entry& add(std::unique_ptr<Field> f);
  Console& console_;
  EntrySettings& settings_;
  std::vector<std::unique_ptr<Field>> fields_;
};

// Single-field reads (the date dialog, the setup names, a file name).
int read_field(Console& console, EntrySettings& settings, int row, int col, std::string& var,
               const Picture& picture = {}, Condition valid = {});
int read_field(Console& console, EntrySettings& settings, int row, int col, double& var,
               const Picture& picture = {}, Condition valid = {});
int read_field(Console& console, EntrySettings& settings, int row, int col, Date& var,
               BadDate bad_date = BadDate::kRefuse, Condition valid = {});

// True when the text is empty or all blanks: the runtime's `x == ''` test.
bool is_blank(std::string_view text);

}  // namespace cw::ui
