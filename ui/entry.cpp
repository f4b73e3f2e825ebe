/*
 * Runs data entry over a queue of fields, each tied by reference to a string, number or date
 * variable. A field edits a text buffer, not the variable: load() fills the buffer from the
 * variable, keys change it, and store() writes it back when the field is left or a hot key fires.
 * Entry::read() owns the loop that takes keys, moves between fields, refuses values that cannot be
 * stored and tests each field's condition. Queue the fields first, then call read(), which empties
 * the queue however it ends, so the variables must outlive that call.
 */
#include "ui/entry.h"

#include "base/text.h"

#include <algorithm>
#include <cstdlib>

#include "base/number_format.h"
#include "ui/message_rows.h"

namespace cw::ui {

namespace {

constexpr int kCtrlU = 21;
constexpr std::string_view kDateMask = "99/99/99";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Leaves out control codes and 127. Codes 128 to 255 count as characters, so any editing key with
// a code in that range has to be handled before this test is made.
bool is_character_key(int k) { return (k >= 32 && k <= 126) || (k >= 128 && k <= 255); }

using cw::fit_text;

// Hot keys whose procedure is running: they do not fire again inside it.
std::vector<int>& running_hotkeys() {
  // One list for all entries, because a hot-key procedure may run an Entry of its own, and the key
  // that started it must stay blocked there too.
  static std::vector<int> running;
  return running;
}

}  // namespace

// Empty text counts as blank; a tab or any other white space does not.
bool is_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

// One queued field: its place, its edit buffer and cursor, and the hooks by
// which the three kinds of variable differ.
class Entry::Field : public ActiveField {
 public:
  // kMoved means the character was stored and another slot follows; kFilled means it went into the
  // last slot, which lets read() leave the field.
  enum class Typed { kRefused, kMoved, kFilled };

  // The colours and delimiters are copied here, so a field keeps those in force when it was queued
  // even if the screen colour or the settings change before the read.
  Field(Screen& screen, int row, int col, std::string name, Condition valid, const EntrySettings& settings)
      : screen_(screen), row_(row), col_(col), name_(std::move(name)), valid_(std::move(valid)),
        colors_(screen.colors()), delimited_(settings.delimiters), open_(settings.open_delimiter),
        close_(settings.close_delimiter) {}
  ~Field() override = default;

  // --- the kinds ---
  // The variable as the field shows it.
  virtual std::string shown() const = 0;
  // What position `pos` stores for the typed character, or '\0'.
  virtual char accept(size_t pos, char c, bool clearing) const = 0;
  virtual bool clears_on_first_key() const = 0;
  virtual bool takes_point() const { return false; }
  // Stores the buffer in the variable; false when the value cannot be
  // stored. `leaving` applies the field's rule for bad dates.
  virtual bool store(bool leaving) = 0;
  virtual void remember_entry_value() = 0;
  virtual void restore_entry_value() = 0;
  virtual void set_from_text(const std::string& text) = 0;
  // False when the variable holds a value the field cannot show in full,
  // and so could not store again (a number too large for its picture).
  virtual bool fits() const { return true; }
  // Why the text typed could not be stored, or why the variable does not
  // fit: a sentence for the message row; empty when there is nothing to say.
  virtual std::string refusal() const { return {}; }

  // --- ActiveField ---
  std::string var_name() const override { return name_; }
  // Writes the variable first and then reloads, so text typed but not yet stored is replaced and
  // the cursor returns to the start.
  void assign(const std::string& text) override {
    set_from_text(text);
    load();
    show();
  }

  // Lays out the positions: group -1 is a literal; slots of one group shift
  // together on insert and delete.
  void set_layout(size_t width, std::vector<int> groups) {
    // `groups` needs one entry for each position. For the date mask 99/99/99 it is
    // 0,1,-1,2,3,-1,4,5, which gives six groups of one slot each; a plain text field has a single
    // group holding every position.
    width_ = width;
    group_of_ = std::move(groups);
    group_slots_.clear();
    for (size_t i = 0; i < width_; ++i) {
      int g = group_of_[i];
      if (g < 0) continue;
      if (static_cast<size_t>(g) >= group_slots_.size()) group_slots_.resize(g + 1);
      group_slots_[g].push_back(i);
    }
  }
  size_t width() const { return width_; }
  bool is_slot(size_t pos) const { return pos < width_ && group_of_[pos] >= 0; }

  // Buffer from the variable, cursor to the start, as on entering the field.
  void load() {
    // Slot positions index buf_ directly, so it must be exactly width_ characters long; fitting
    // the shown text here keeps that true for all the editing methods.
    buf_ = fit_text(shown(), width_);
    changed_ = false;
    restart();
  }
  // Cursor to the start, the next typed key as the first one; the buffer stays.
  void restart() {
    // With fresh_ set, the next typed key may wipe the old content, if the kind of field clears on
    // its first key. Each editing or cursor method drops the flag, so moving the cursor first lets
    // the user correct the old text instead.
    cursor_ = first_slot();
    fresh_ = true;
  }
  void set_active(bool on) { active_ = on; }
  bool changed() const { return changed_; }
  void mark_stored() { changed_ = false; }

  void show() const {
    const uint8_t attr = active_ ? colors_.enhanced : colors_.standard;
    // Text is cut at the right edge of the screen: on 80 columns, a field of width 10 at column 75
    // shows 5 characters.
    const int room = std::max(0, kCols - col_);
    if (Screen::inside(row_, col_) && width_ > 0)
      screen_.write(row_, col_, std::string_view(buf_).substr(0, std::min<size_t>(width_, room)), attr);
    if (delimited_) {
      // The delimiters stand just outside the field and keep the standard colour even while the
      // field itself is highlighted.
      if (Screen::inside(row_, col_ - 1)) screen_.at(row_, col_ - 1) = Cell{static_cast<uint8_t>(open_), colors_.standard};
      const int after = col_ + static_cast<int>(width_);
      if (Screen::inside(row_, after)) screen_.at(row_, after) = Cell{static_cast<uint8_t>(close_), colors_.standard};
    }
  }
  // cursor_ may equal width_, which puts the screen cursor just after the last position.
  void place_cursor() const { screen_.set_cursor(row_, col_ + static_cast<int>(std::min(cursor_, width_))); }

  bool condition_holds() const { return !valid_ || valid_(); }

  // --- editing ---
  Typed type(char c, bool insert, bool confirm) {
    // Every refusal comes before the first change to the buffer, so a refused key leaves text,
    // cursor and flags as they were. The checks run in order: the cursor must be on a slot, the
    // kind of field must accept the character, and an insert must have room.
    if (!is_slot(cursor_)) return Typed::kRefused;
    const bool clearing = fresh_ && clears_on_first_key();
    const char stored = accept(cursor_, c, clearing);
    if (stored == '\0') return Typed::kRefused;
    const auto& group = group_slots_[group_of_[cursor_]];
    // Inserting needs a group of at least two slots. In a mask with literals each slot is its own
    // group, so typing there overwrites even in insert mode.
    const bool shifting = insert && group.size() > 1;
    if (shifting && !clearing && buf_[group.back()] != ' ') return Typed::kRefused;  // nothing falls off the end
    if (clearing) blank_slots_from(0);
    if (shifting) shift_right(cursor_);
    buf_[cursor_] = stored;
    fresh_ = false;
    changed_ = true;
    // Literals are skipped: in a date, typing at position 1 moves the cursor to 3, past the slash.
    const size_t next = next_slot(cursor_);
    if (next != npos) {
      cursor_ = next;
      return Typed::kMoved;
    }
    if (confirm) cursor_ = width_;  // waits past the end for a confirming key
    return Typed::kFilled;
  }

  bool backspace() {
    // Past the end, the character to delete is the one in the last slot, not the one before it. At
    // the first slot there is nothing to delete and the result is false.
    const size_t from = cursor_ >= width_ ? last_slot() : prev_slot(cursor_);
    fresh_ = false;
    if (from == npos) return false;
    cursor_ = from;
    delete_at(from);
    return true;
  }
  bool del() {
    fresh_ = false;
    if (!is_slot(cursor_)) return false;
    delete_at(cursor_);
    return true;
  }
  void clear_to_end() {
    fresh_ = false;
    // Blanks the slots of all groups from the cursor on, while literals keep their place. The
    // field counts as changed even if those slots were blank already.
    blank_slots_from(std::min(cursor_, width_));
    changed_ = true;
  }
  void undo() {
    // The variable has to be put back as well as the buffer, since a hot key may have stored typed
    // text in it before the undo.
    restore_entry_value();
    load();
  }
  void left() {
    fresh_ = false;
    const size_t p = cursor_ >= width_ ? last_slot() : prev_slot(cursor_);
    if (p != npos) cursor_ = p;
  }
  void right() {
    fresh_ = false;
    const size_t p = next_slot(cursor_);
    if (p != npos) cursor_ = p;
  }
  void home() {
    fresh_ = false;
    cursor_ = first_slot();
  }
  // Goes to the slot after the last filled one, or onto that one when the field is full: "AB  "
  // puts the cursor at 2, "ABCD" at 3. Blanks between words do not stop it.
  void end() {
    fresh_ = false;
    size_t last_filled = npos;
    for (size_t i = 0; i < width_; ++i)
      if (is_slot(i) && buf_[i] != ' ') last_filled = i;
    if (last_filled == npos) {
      cursor_ = first_slot();
      return;
    }
    const size_t after = next_slot(last_filled);
    cursor_ = after == npos ? last_filled : after;
  }
  // Steps back over blanks, then on to the first letter of the word found. In "AB CD" the cursor
  // goes from 4 to 3, and from 3 over the blank to 0. With no word to the left it goes to the
  // first slot.
  void word_left() {
    fresh_ = false;
    size_t p = cursor_ >= width_ ? last_slot() : prev_slot(cursor_);
    while (p != npos && buf_[p] == ' ') p = prev_slot(p);
    if (p == npos) {
      cursor_ = first_slot();
      return;
    }
    for (size_t q = prev_slot(p); q != npos && buf_[q] != ' '; q = prev_slot(q)) p = q;
    cursor_ = p;
  }
  // Skips the rest of the current word and then the blanks after it. Running out of slots makes p
  // npos, for which is_slot is false, so both loops end before buf_ is read there; the cursor then
  // stays where it was.
  void word_right() {
    fresh_ = false;
    size_t p = cursor_;
    while (is_slot(p) && buf_[p] != ' ') p = next_slot(p);
    while (is_slot(p) && buf_[p] == ' ') p = next_slot(p);
    if (is_slot(p)) cursor_ = p;
  }
  // The decimal point of a number field (see NumberField).
  virtual bool point() { return false; }

 protected:
  static constexpr size_t npos = static_cast<size_t>(-1);

  // Returns width_ when there is no slot, unlike the other three searches, which return npos; the
  // result can therefore go straight into cursor_.
  size_t first_slot() const {
    for (size_t i = 0; i < width_; ++i)
      if (is_slot(i)) return i;
    return width_;
  }
  size_t last_slot() const {
    for (size_t i = width_; i-- > 0;)
      if (is_slot(i)) return i;
    return npos;
  }
  size_t next_slot(size_t pos) const {
    for (size_t i = pos + 1; i < width_; ++i)
      if (is_slot(i)) return i;
    return npos;
  }
  size_t prev_slot(size_t pos) const {
    // The clamp lets a caller pass a position at or beyond the end. The search starts one below
    // it, so `pos` itself is not a candidate.
    for (size_t i = std::min(pos, width_); i-- > 0;)
      if (is_slot(i)) return i;
    return npos;
  }
  void blank_slots_from(size_t pos) {
    for (size_t i = pos; i < width_; ++i)
      if (is_slot(i)) buf_[i] = ' ';
  }
  // Copies from the back so that no character is overwritten before it has moved. The last slot's
  // character is lost, which is why type() requires it to be blank, and slot `pos` keeps its old
  // character until type() stores the new one.
  void shift_right(size_t pos) {
    const auto& g = group_slots_[group_of_[pos]];
    const size_t at = std::find(g.begin(), g.end(), pos) - g.begin();
    for (size_t j = g.size() - 1; j > at; --j) buf_[g[j]] = buf_[g[j - 1]];
  }
  // Closes the gap within one group only: deleting an integer digit leaves the decimals alone, and
  // deleting a date digit just blanks its slot.
  void delete_at(size_t pos) {
    const auto& g = group_slots_[group_of_[pos]];
    const size_t at = std::find(g.begin(), g.end(), pos) - g.begin();
    for (size_t j = at; j + 1 < g.size(); ++j) buf_[g[j]] = buf_[g[j + 1]];
    buf_[g.back()] = ' ';
    changed_ = true;
  }

  Screen& screen_;
  int row_, col_;
  std::string name_;
  Condition valid_;
  ColorPair colors_;
  bool delimited_;
  char open_, close_;
  size_t width_ = 0;
  std::vector<int> group_of_;
  std::vector<std::vector<size_t>> group_slots_;
  std::string buf_;
  // Either a slot or width_, the place after the last position; buf_ must not be read at the
  // latter.
  size_t cursor_ = 0;
  bool fresh_ = true;
  // The buffer holds edits the variable does not have yet. Without it, leaving a field does not
  // store anything, so an untouched value is not rewritten from its displayed form.
  bool changed_ = false;
  bool active_ = false;
};

namespace {

using Field = Entry::Field;

// Groups for a template: fields with literals keep each character in its
// place (one group per slot); others shift as one run.
std::vector<int> groups_for_mask(std::string_view mask) {
  // One literal anywhere makes the whole mask fixed. A mask made only of slots puts them all in
  // group 0, so inserting and deleting shift the whole text.
  const bool fixed = std::any_of(mask.begin(), mask.end(), [](char c) { return !Picture::is_slot_char(c); });
  std::vector<int> groups(mask.size(), -1);
  int next = 0;
  for (size_t i = 0; i < mask.size(); ++i)
    if (Picture::is_slot_char(mask[i])) groups[i] = fixed ? next++ : 0;
  return groups;
}

class TextField final : public Field {
 public:
  TextField(Screen& s, int row, int col, std::string name, std::string& var, Picture pic, Condition valid,
            const EntrySettings& settings)
      : Field(s, row, col, std::move(name), std::move(valid), settings), var_(var), pic_(std::move(pic)) {
    // Without a mask the width is the variable's length at the time of queuing, so an empty string
    // gives a field with no slots, where nothing can be typed.
    if (pic_.has_mask())
      set_layout(pic_.mask().size(), groups_for_mask(pic_.mask()));
    else
      set_layout(var_.size(), std::vector<int>(var_.size(), 0));
  }
  std::string shown() const override {
    if (pic_.has_mask()) return format_text(var_, pic_);
    return format_text(fit_text(var_, width()), pic_);
  }
  char accept(size_t pos, char c, bool) const override { return pic_.accept_text(pos, c); }
  bool clears_on_first_key() const override { return pic_.clears_on_first_key(); }
  bool store(bool) override {
    // A variable longer than the field keeps the part the field does not show.
    std::string value = buf_;
    // With a field 5 wide over an 8-character variable, the last 3 characters are put back behind
    // the edited ones.
    if (var_.size() > width()) value += var_.substr(width());
    var_ = std::move(value);
    return true;
  }
  void remember_entry_value() override { entry_value_ = var_; }
  void restore_entry_value() override { var_ = entry_value_; }
  void set_from_text(const std::string& text) override { var_ = width() > 0 ? fit_text(text, width()) : text; }

 private:
  std::string& var_;
  Picture pic_;
  std::string entry_value_;
};

class NumberField final : public Field {
 public:
  NumberField(Screen& s, int row, int col, std::string name, double& var, const Picture& pic, Condition valid,
              const EntrySettings& settings)
      : Field(s, row, col, std::move(name), std::move(valid), settings),
        var_(var),
        pic_(pic.has_mask() ? pic : Picture(kDefaultNumberMask)) {
    const std::string& mask = pic_.mask();
    const size_t dot = pic_.point();
    std::vector<int> groups(mask.size(), -1);
    // Slots before the point form group 0 and those after it group 1: a mask of 999.99 gives
    // 0,0,0,-1,1,1. Inserted or deleted digits therefore never cross the point, and the other
    // methods tell the two parts of the number by these groups.
    for (size_t i = 0; i < mask.size(); ++i)
      if (Picture::is_slot_char(mask[i])) groups[i] = (dot != std::string::npos && i > dot) ? 1 : 0;
    set_layout(mask.size(), std::move(groups));
  }
  std::string shown() const override { return format_number(var_, pic_); }
  bool clears_on_first_key() const override { return true; }
  bool takes_point() const override { return pic_.point() != std::string::npos; }

  char accept(size_t pos, char c, bool clearing) const override {
    const bool integer_part = group_of_[pos] == 0;
    if (c == '-') {
      if (!integer_part) return '\0';
      // The old content is about to be wiped by type(), so it cannot conflict with the sign.
      if (clearing) return c;
      // A sign only before every digit of the integer part.
      for (size_t i = 0; i < width(); ++i)
        if (group_of_[i] == 0 && buf_[i] != ' ' && (i < pos || buf_[i] == '-')) return '\0';
      return c;
    }
    if (!is_digit(c)) return '\0';
    if (integer_part && !clearing)
      for (size_t i = pos + 1; i < width(); ++i)
        if (group_of_[i] == 0 && buf_[i] == '-') return '\0';  // no digit before the sign
    return c;
  }

  // "." right-aligns the integer digits typed so far and moves to the first
  // decimal; as the first key it keeps the integer part and blanks the
  // decimals for new ones.
  bool point() override {
    // Under a mask of 999.99, typing 1 and 2 leaves "12 " before the point; this turns it into "
    // 12" and puts the cursor on the first decimal. Blanks between digits are closed up too, as
    // only the filled slots are collected.
    if (!takes_point()) return false;
    std::vector<size_t> integer_slots, decimal_slots;
    for (size_t i = 0; i < width(); ++i) {
      if (group_of_[i] == 0) integer_slots.push_back(i);
      if (group_of_[i] == 1) decimal_slots.push_back(i);
    }
    std::string typed;
    for (size_t i : integer_slots)
      if (buf_[i] != ' ') typed += buf_[i];
    const size_t lead = integer_slots.size() - typed.size();
    for (size_t j = 0; j < integer_slots.size(); ++j) buf_[integer_slots[j]] = j < lead ? ' ' : typed[j - lead];
    if (fresh_)
      for (size_t i : decimal_slots) buf_[i] = ' ';
    fresh_ = false;
    changed_ = true;
    // A picture with a point but no decimals leaves the cursor past the end.
    cursor_ = decimal_slots.empty() ? width() : decimal_slots.front();
    return true;
  }

  bool store(bool) override {
    // The value is formatted again with the picture to see whether it fits. An asterisk in the
    // result marks a number too large for it; the variable is then left untouched and the typed
    // text stays in the buffer.
    const double value = typed_value();
    if (format_number(value, pic_).find('*') != std::string::npos) return false;
    var_ = value == 0.0 ? 0.0 : value;  // no negative zero
    return true;
  }
  bool fits() const override { return format_number(var_, pic_).find('*') == std::string::npos; }
  std::string refusal() const override {
    // The refused number is the typed one after an edit, but the variable's own when the field was
    // not touched.
    const double value = changed() ? typed_value() : var_;
    // The largest and smallest numbers the picture holds, as it shows them.
    std::string largest = pic_.mask();
    for (char& c : largest)
      if (Picture::is_slot_char(c)) c = '9';
    if (value >= 0) return "Too large for this field: at most " + largest;
    std::string smallest = largest;
    // The minus sign takes up one slot, so the first 9 is given up for it: 999.99 allows down to
    // -99.99. If that leaves a separator in front, it goes too: 9,999 becomes ,999 and then 999. A
    // leading point is kept, so 9.99 gives -.99.
    smallest.erase(0, smallest.find('9') + 1);
    if (!smallest.empty() && !is_digit(smallest.front()) && smallest.front() != '.') smallest.erase(0, 1);
    return "Too small for this field: at least -" + smallest;
  }

  // The number the buffer holds.
  double typed_value() const {
    // Blanks among the integer digits are skipped, while a blank decimal counts as zero to keep
    // its place: "-12." followed by "5 " is read as -12.50. With no integer digit a 0 is supplied,
    // so a lone minus sign yields negative zero, which store() turns into plain zero.
    std::string integer, decimals;
    bool negative = false;
    for (size_t i = 0; i < width(); ++i) {
      const char c = buf_[i];
      if (group_of_[i] == 0) {
        if (c == '-') negative = true;
        if (is_digit(c)) integer += c;
      } else if (group_of_[i] == 1) {
        decimals += is_digit(c) ? c : '0';
      }
    }
    const std::string text = (negative ? "-" : "") + (integer.empty() ? std::string("0") : integer) +
                             (decimals.empty() ? std::string() : "." + decimals);
    return std::strtod(text.c_str(), nullptr);
  }
  void remember_entry_value() override { entry_value_ = var_; }
  void restore_entry_value() override { var_ = entry_value_; }
  void set_from_text(const std::string& text) override {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // Text that does not begin with a number gives 0; with "12abc" the leading 12 is used.
    var_ = end == text.c_str() ? 0.0 : v;
  }

 private:
  double& var_;
  Picture pic_;
  double entry_value_ = 0;
};

// Why a typed MM/DD/YY is no date.
std::string date_refusal(const std::string& typed, const Date& today) {
  // Tests run from the coarsest fault to the finest: missing digits, then the month, then day 00.
  // What remains is taken to be a day past the end of its month. The digit check must come first,
  // because the std::stoi calls below throw on text without digits.
  static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
  for (size_t i : {0, 1, 3, 4, 6, 7})
    if (i >= typed.size() || !is_digit(typed[i])) return "Incomplete date: type all of MM/DD/YY";
  const std::string mm = typed.substr(0, 2), dd = typed.substr(3, 2), yy = typed.substr(6, 2);
  const int month = std::stoi(mm), day = std::stoi(dd);
  if (month < 1 || month > 12) return "No month " + mm + ": the month comes first, MM/DD/YY";
  if (day < 1) return "No day 00: the days of a month start at 01";
  // Parsing the first of the month serves only to learn the full year that the two typed digits
  // stand for.
  const auto first = Date::parse_mdy(mm + "/01/" + yy, today);
  int last_day = 28;
  // Tries days from 31 downwards until one is accepted, which leaves the leap-year rule to the
  // parser. For February of a common year 31, 30 and 29 all fail and the preset 28 stands.
  for (int d = 31; d > 28; --d)
    if (Date::parse_mdy(mm + "/" + std::to_string(d) + "/" + yy, today)) {
      last_day = d;
      break;
    }
  const std::string year = first ? " " + std::to_string(first->year) : std::string();
  return std::string(kMonths[month - 1]) + year + " has " + std::to_string(last_day) + " days";
}

class DateField final : public Field {
 public:
  DateField(Screen& s, int row, int col, std::string name, Date& var, BadDate bad, Date today, Condition valid,
            const EntrySettings& settings)
      : Field(s, row, col, std::move(name), std::move(valid), settings), var_(var), bad_(bad), today_(today) {
    set_layout(kDateMask.size(), groups_for_mask(kDateMask));
  }
  std::string shown() const override { return var_.to_mdy(); }
  char accept(size_t, char c, bool) const override { return is_digit(c) ? c : '\0'; }
  bool clears_on_first_key() const override { return false; }
  // An empty date replaces a bad one only on leaving the field. When a hot key asks for a store in
  // the middle of typing, a half-typed date is refused instead and stays in the buffer.
  bool store(bool leaving) override {
    if (auto d = Date::parse_mdy(buf_, today_)) {
      var_ = *d;
      return true;
    }
    if (leaving && bad_ == BadDate::kStoreEmpty) {
      var_ = Date{};
      return true;
    }
    return false;
  }
  std::string refusal() const override { return date_refusal(buf_, today_); }
  void remember_entry_value() override { entry_value_ = var_; }
  void restore_entry_value() override { var_ = entry_value_; }
  void set_from_text(const std::string& text) override {
    // Text is tried as MM/DD/YY first, and only when that fails is it handed whole to the other
    // date reader.
    if (auto d = Date::parse_mdy(fit_text(text, kDateMask.size()), today_))
      var_ = *d;
    else
      var_ = Date::from_dbf(text);
  }

 private:
  Date& var_;
  BadDate bad_;
  Date today_;
  Date entry_value_;
};

// Marks a hot key as running and names the active field for its procedure;
// both are undone however the procedure ends.
class HotkeyCall {
 public:
  // The field active before is kept, so that when a procedure runs a read with hot keys of its
  // own, the outer procedure gets its field back afterwards.
  HotkeyCall(Console& console, int key, ActiveField* field)
      : console_(console), key_(key), previous_(console.active_field()) {
    console_.set_active_field(field);
    running_hotkeys().push_back(key);
  }
  ~HotkeyCall() {
    auto& running = running_hotkeys();
    // The key is in the list exactly once, since read() does not start a procedure for a key
    // already there; the search therefore finds this call's own entry.
    running.erase(std::find(running.begin(), running.end(), key_));
    console_.set_active_field(previous_);
  }
  HotkeyCall(const HotkeyCall&) = delete;
  HotkeyCall& operator=(const HotkeyCall&) = delete;

 private:
  Console& console_;
  int key_;
  ActiveField* previous_;
};

}  // namespace

Entry::Entry(Console& console, EntrySettings& settings) : console_(console), settings_(settings) {}
Entry::~Entry() = default;

// Without a clock in the settings, the system's date is used.
Date Entry::today() const { return settings_.clock ? settings_.clock->today() : SystemClock().today(); }

// Loading before showing is required, since the buffer is empty until then. A queued field thus
// appears on the screen at once, before read() is called.
Entry& Entry::add(std::unique_ptr<Field> f) {
  f->load();
  f->show();
  fields_.push_back(std::move(f));
  return *this;
}

Entry& Entry::field(int row, int col, std::string name, std::string& var, const Picture& picture, Condition valid) {
  return add(std::make_unique<TextField>(console_.screen(), row, col, std::move(name), var, picture, std::move(valid),
                                         settings_));
}

Entry& Entry::field(int row, int col, std::string name, double& var, const Picture& picture, Condition valid) {
  return add(std::make_unique<NumberField>(console_.screen(), row, col, std::move(name), var, picture,
                                           std::move(valid), settings_));
}

Entry& Entry::field(int row, int col, std::string name, Date& var, BadDate bad_date, Condition valid) {
  return add(std::make_unique<DateField>(console_.screen(), row, col, std::move(name), var, bad_date, today(),
                                         std::move(valid), settings_));
}

void Entry::clear() { fields_.clear(); }

// Returns the key that ended the read, or 0 for an empty queue, in which case the screen and
// cursor are not touched.
int Entry::read() {
  if (fields_.empty()) return 0;
  Screen& screen = console_.screen();
  const bool cursor_was_on = screen.cursor_visible_setting();
  screen.set_cursor_visible(true);
  // Whatever happens inside (a hot-key procedure may throw), the queue is
  // spent and the cursor switch set back.
  struct Finish {
    Entry& entry;
    Screen& screen;
    bool cursor_on;
    ~Finish() {
      // Destroying the fields here makes every read start with a new queue; calling read() twice
      // in a row returns 0 the second time.
      entry.fields_.clear();
      screen.set_cursor_visible(cursor_on);
    }
  } finish{*this, screen, cursor_was_on};

  // The message row while a refusal is told there: what it showed before,
  // given back when the field is left or the read ends.
  struct MessageRow {
    Screen& screen;
    const ColorScheme* colors;
    bool told = false;
    SavedRegion before{};
    void tell(const std::string& why) {
      if (!colors || why.empty()) return;
      // Saved only for the first message. A second refusal in the same field would otherwise save
      // the first message as the content to give back.
      if (!told) before = screen.save(kRows - 1, 0, kRows - 1, kCols - 1);
      told = true;
      show_bottom_message(screen, *colors, why);
    }
    void take_back() {
      if (told) screen.restore(before);
      told = false;
    }
    ~MessageRow() { take_back(); }
  } message_row{screen, settings_.messages};
  auto refuse = [&](Field& field) {
    console_.tone(kRefusalTone.hz, kRefusalTone.ticks);
    // The reason must be fetched before the restart and while the buffer still holds the refused
    // text, as it is worked out from that text.
    message_row.tell(field.refusal());
    field.restart();  // the typed text stays for correcting
  };

  // The variables may have changed since their fields were queued, so all the buffers are filled
  // again.
  for (auto& f : fields_) {
    f->load();
    f->show();
  }
  size_t current = 0;
  auto enter = [&](size_t i) {
    Field& f = *fields_[i];
    // Esc and undo go back to this value, so it is taken anew on each entry into a field, before
    // any key can change the variable.
    f.remember_entry_value();
    f.load();
    f.set_active(true);
  };
  enter(0);
  // A number that cannot be stored is told at once, not only when its
  // field is left.
  const auto unfit_at_start =
      std::find_if(fields_.begin(), fields_.end(), [](const auto& other) { return !other->fits(); });
  if (unfit_at_start != fields_.end()) message_row.tell((*unfit_at_start)->refusal());

  enum class Move { kStay, kNext, kPrevious, kFirst, kEnd };
  for (;;) {
    Field& f = *fields_[current];
    f.show();
    f.place_cursor();
    const int k = console_.wait_key();

    if (const auto* bound = console_.hotkey(k)) {
      auto& running = running_hotkeys();
      // While its own procedure runs, the key drops through and is treated as an ordinary key.
      if (std::find(running.begin(), running.end(), k) == running.end()) {
        const std::function<void()> procedure = *bound;  // the procedure may rebind its own key
        // Typed text is stored first so that the procedure sees it in the variable. If it cannot
        // be stored, the field stays marked as changed and the text is kept for later.
        if (f.changed() && f.store(false)) f.mark_stored();
        const std::string before = f.shown();
        {
          HotkeyCall call(console_, k, &f);
          procedure();
        }
        // A procedure may set any variable of the form, so the other fields are read again from
        // theirs.
        for (auto& other : fields_) {
          if (other.get() == &f) continue;
          other->load();
          other->show();
        }
        // The buffer is reloaded only if the variable now displays differently; otherwise the
        // cursor and any text that could not be stored survive the hot key.
        if (f.shown() != before) f.load();
        continue;
      }
    }

    Move move = Move::kStay;
    switch (k) {
      case key::kEsc:
        // Only the current field goes back to its entry value; fields left earlier keep what was
        // stored in them. No condition is tested on this way out.
        f.restore_entry_value();
        f.load();
        f.set_active(false);
        f.show();
        console_.set_last_key(k);
        return k;
      case key::kEnter:
      case key::kDown:
      case key::kTab:
        move = Move::kNext;
        break;
      case key::kUp:
      case key::kShiftTab:
        if (current == 0) continue;  // the first field stays, untested
        move = Move::kPrevious;
        break;
      case key::kCtrlHome:
        if (current == 0) {
          f.home();
          continue;
        }
        move = Move::kFirst;
        break;
      case key::kPgDn:
      case key::kPgUp:
      case key::kCtrlW:
        move = Move::kEnd;
        break;
      case key::kLeft: f.left(); continue;
      case key::kRight: f.right(); continue;
      case key::kHome: f.home(); continue;
      case key::kEnd: f.end(); continue;
      case key::kCtrlLeft: f.word_left(); continue;
      case key::kCtrlRight: f.word_right(); continue;
      case key::kBackspace: f.backspace(); continue;
      case key::kDel: f.del(); continue;
      case key::kCtrlY: f.clear_to_end(); continue;
      case kCtrlU: f.undo(); continue;
      case key::kIns: settings_.insert = !settings_.insert; continue;
      default:
        // Must come before the general typing below, where a number field would refuse the point.
        // In other fields the point is passed on as an ordinary character.
        if (k == '.' && f.takes_point()) {
          f.point();
          continue;
        }
        if (!is_character_key(k)) continue;  // keys without a meaning here
        switch (f.type(static_cast<char>(k), settings_.insert, settings_.confirm)) {
          case Field::Typed::kRefused: console_.tone(kRefusalTone.hz, kRefusalTone.ticks); continue;
          case Field::Typed::kMoved: continue;
          case Field::Typed::kFilled:
            if (settings_.confirm) continue;
            // Filling the last slot acts like Enter. In the last field it ends the read, and the
            // key returned is then the typed character.
            move = Move::kNext;
            break;
        }
    }

    // Leaving the field: store what was typed (or keep a value that fits),
    // then test the condition.
    if (f.changed()) {
      if (!f.store(true)) {
        refuse(f);
        continue;
      }
      f.mark_stored();
    } else if (!f.fits()) {
      refuse(f);
      continue;
    }
    // Shows the value as stored, for example with the digits of a number aligned, and puts the
    // cursor at the start in case the condition below keeps the user here.
    f.load();
    // The condition is tested after the store, so it can look at the variable itself. When it
    // fails, the new value stays in the variable and the user stays in the field.
    if (!f.condition_holds()) {
      console_.tone(kRefusalTone.hz, kRefusalTone.ticks);
      continue;
    }
    message_row.take_back();
    f.set_active(false);
    f.show();
    if (move == Move::kEnd) {
      // Ending the read keeps every field's value: none may be one that
      // cannot be stored.
      const auto unfit = std::find_if(fields_.begin(), fields_.end(), [](const auto& other) { return !other->fits(); });
      if (unfit != fields_.end()) {
        current = static_cast<size_t>(unfit - fields_.begin());
        // Focus jumps to the first field that does not fit. Entering it before the refusal
        // matters, because entering loads the buffer and sets the highlight.
        enter(current);
        refuse(*fields_[current]);
        continue;
      }
    }
    switch (move) {
      case Move::kNext:
        if (current + 1 == fields_.size()) {
          // A condition may have waited for a key of its own, so the last key is set back to the
          // one that ends the read.
          console_.set_last_key(k);
          return k;
        }
        ++current;
        break;
      // Cannot go below zero, since the keys that lead here are ignored in the first field.
      case Move::kPrevious: --current; break;
      case Move::kFirst: current = 0; break;
      case Move::kEnd: console_.set_last_key(k); return k;
      case Move::kStay: break;
    }
    enter(current);
  }
}

namespace {
// The type of `extra`, a picture or a rule for bad dates, together with that of `var` selects the
// field() overload, so one body serves all three read_field functions.
template <typename Var, typename Extra>
int read_one(Console& console, EntrySettings& settings, int row, int col, Var& var, const Extra& extra,
             Condition valid) {
  Entry entry(console, settings);
  entry.field(row, col, "", var, extra, std::move(valid));
  return entry.read();
}
}  // namespace

int read_field(Console& console, EntrySettings& settings, int row, int col, std::string& var, const Picture& picture,
               Condition valid) {
  return read_one(console, settings, row, col, var, picture, std::move(valid));
}
int read_field(Console& console, EntrySettings& settings, int row, int col, double& var, const Picture& picture,
               Condition valid) {
  return read_one(console, settings, row, col, var, picture, std::move(valid));
}
int read_field(Console& console, EntrySettings& settings, int row, int col, Date& var, BadDate bad_date,
               Condition valid) {
  return read_one(console, settings, row, col, var, bad_date, std::move(valid));
}

}  // namespace cw::ui
