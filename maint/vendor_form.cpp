/*
 * Draws one vendor's form and moves its values between the table, the screen and the user. One
 * list of places drives both the plain display and the editing, so a value stands at the same row
 * and column in each, while the fixed labels are drawn separately and have to line up with it.
 * Editing works on local copies of the fields; they reach the table through a draft once the user
 * has saved, so leaving the form drops them.
 */
#include "maint/vendor_form.h"

#include <array>
#include <string>

#include "base/date.h"
#include "ui/boxes.h"
#include "ui/picture.h"

namespace cw::maint {

namespace {

constexpr const char* kUpper = "@!";
constexpr const char* kPhonePicture = "(999)999-9999";
constexpr const char* kEinPicture = "##########";

// The text entries in the order the cursor visits them (the dates come
// between the history lines), with where they stand.
struct TextPlace {
  int row, col;
  const char* field;
  // The entry's name on the form. It is kept beside the field name because one cannot be derived
  // from the other: CONTPHONE2 is edited as MCONTPHON2.
  const char* var;
  const char* picture;
};
constexpr std::array<TextPlace, 15> kTextEntries{{
    {4, 44, "VEND_NO", "MVEND_NO", kUpper},
    {5, 29, "COMPANY", "MCOMPANY", kUpper},
    {5, 60, "EMPID", "MEMPID", kEinPicture},
    {6, 29, "PRODUCT", "MPRODUCT", kUpper},
    {7, 21, "ADDRESS", "MADDRESS", kUpper},
    {8, 21, "ADDRESS2", "MADDRESS2", kUpper},
    {9, 21, "CITY", "MCITY", kUpper},
    {9, 50, "STATE", "MSTATE", kUpper},
    {9, 60, "ZIP", "MZIP", kUpper},
    {10, 29, "FIRSTNAME", "MFIRSTNAME", kUpper},
    {10, 54, "LASTNAME", "MLASTNAME", kUpper},
    {11, 29, "OTHNAME", "MOTHNAME", kUpper},
    {12, 29, "CONTPHONE", "MCONTPHONE", kPhonePicture},
    {12, 57, "CONTPHONE2", "MCONTPHON2", kPhonePicture},
    {14, 19, "REMARKS", "MREMARKS", kUpper},
}};
// The same index in both arrays is one history line: DATE2 and ACT2 share screen row 17.
constexpr std::array<const char*, 3> kDateFields{"DATE1", "DATE2", "DATE3"};
constexpr std::array<const char*, 3> kActFields{"ACT1", "ACT2", "ACT3"};

}  // namespace

// The box comes first because the labels are written over it, one of them on its top row. A label
// must end before its entry in kTextEntries: the 15 characters written from column 29 end at
// column 43, and the vendor number starts at 44.
void vendheads(ModuleEnv& env) {
  ui::Screen& s = env.screen();
  ui::exploding_box(env.console, 4, 6, 19, 71, {.frame = ui::Frame::kDoubleSides, .shadow = true});
  s.write(4, 29, "VENDOR NUMBER: ");
  s.write(5, 15, "Company Name:                           EIN:");
  s.write(6, 8, "Product Description:");
  s.write(7, 10, "Address 1:");
  s.write(8, 10, "Address 2:");
  s.write(9, 15, "City:                       State:      Zip:");
  s.write(10, 9, "Contact First Name:                Last Name:");
  s.write(11, 13, "Other Contacts:");
  s.write(12, 20, "Phone 1:                    Phone 2:");
  s.write(14, 10, "Remarks:");
  s.write(15, 8, "CONTACT HISTORY");
  s.write(15, 23, std::string(46, static_cast<char>(196)));
}

void vendsays(ui::Screen& s, const data::Table& t) {
  for (size_t i = 0; i < kTextEntries.size(); ++i) {
    const TextPlace& p = kTextEntries[i];
    std::string value = t.text(p.field);
    // Tied to VEND_NO being the first entry: another one put ahead of it would be trimmed instead.
    if (i == 0) {  // the vendor number, without trailing blanks
      while (!value.empty() && value.back() == ' ') value.pop_back();
    }
    s.write(p.row, p.col, ui::format_text(value, p.picture));
  }
  for (int i = 0; i < 3; ++i) {
    s.write(16 + i, 8, ui::format_date(t.date(kDateFields[static_cast<size_t>(i)])));
    s.write(16 + i, 19, ui::format_text(t.text(kActFields[static_cast<size_t>(i)]), kUpper));
  }
}

bool edit_vendor(ModuleEnv& env, const FormCall& call) {
  data::Table& table = *env.data.current();
  std::array<std::string, kTextEntries.size()> text;
  std::array<Date, 3> dates{};
  std::array<std::string, 3> acts;
  // A new record has no stored text to take a length from, so its blank entries get the width of
  // their table field.
  const auto width = [&](const char* field) {
    return static_cast<size_t>(table.layout().field(table.layout().find(field)).width);
  };
  for (size_t i = 0; i < kTextEntries.size(); ++i)
    text[i] = call.adding ? std::string(width(kTextEntries[i].field), ' ') : table.text(kTextEntries[i].field);
  for (size_t i = 0; i < 3; ++i) {
    if (!call.adding) dates[i] = table.date(kDateFields[i]);
    acts[i] = call.adding ? std::string(width(kActFields[i]), ' ') : table.text(kActFields[i]);
  }

  vendheads(env);
  const int xkey = read_until_saved_or_left(env, [&](ui::Entry& e) {
    for (size_t i = 0; i < kTextEntries.size(); ++i) {
      const TextPlace& p = kTextEntries[i];
      e.field(p.row, p.col, p.var, text[i], p.picture);
    }
    for (size_t i = 0; i < 3; ++i) {
      const int row = 16 + static_cast<int>(i);
      e.field(row, 8, "MDATE" + std::to_string(i + 1), dates[i]);
      e.field(row, 19, "MACT" + std::to_string(i + 1), acts[i], kUpper);
    }
  });
  // Any other key that ended the reading drops the copies here, before save_form is reached.
  if (xkey != ui::key::kCtrlW) return false;
  return save_form(env, table, call.adding, [&](data::RecordDraft& draft) {
    data::Status st;
    // The first field that fails to set ends both loops, and its status is what save_form gets
    // back.
    for (size_t i = 0; i < kTextEntries.size() && st.ok(); ++i) st = draft.set(kTextEntries[i].field, text[i]);
    for (size_t i = 0; i < 3 && st.ok(); ++i) {
      st = draft.set(kDateFields[i], dates[i]);
      if (st.ok()) st = draft.set(kActFields[i], acts[i]);
    }
    return st;
  });
}

}  // namespace cw::maint
