/*
 * Asks the user where a report goes and then carries one report over the print channel. The
 * dialogs only gather the answer, as a PrintDestination; PrintSession acts on it. Its start()
 * routes the channel, the report then writes through the channel, and close() delivers. The
 * session owns the text file device while the channel holds a bare pointer to it, so the channel
 * must let go before the device is destroyed.
 */
#include "reports/print_destination.h"

#include "data/data_location.h"
#include "ui/boxes.h"
#include "ui/dialogs.h"
#include "ui/entry.h"
#include "ui/message_rows.h"

namespace cw::reports {

namespace {

constexpr char kShade = static_cast<char>(177);

bool is_choice(const std::string& option) { return option == "1" || option == "2" || option == " "; }

// Why a typed name cannot name the report's text file, for the message row.
std::string file_name_refusal(std::string_view typed, const data::Status& st) {
  std::string name(typed);
  // For an all-blank name find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole name
  // is erased; "AB" with six blanks keeps 2 characters.
  name.erase(name.find_last_not_of(' ') + 1);
  if (name.empty()) return "Type a name for the text file, or Esc";
  if (name.find_first_of("/\\") != std::string::npos) return "A report file name cannot name a folder: no / or \\";
  if (name.size() >= 2 && name[1] == ':' && name[0] != 'A' && name[0] != 'B')
    return "There is no drive " + name.substr(0, 2) + ", only A: and B:";
  if (name.find(' ') != std::string::npos) return "A file name has no blanks inside";
  const std::string why = st.message();
  if (why.rfind("a report cannot", 0) == 0) return "A" + why.substr(1);  // .DBF, .NTX, .MEM
  return "A file name takes letters, digits, - and _, and one . before its extension";
}

}  // namespace

PrintDestination print_options_dialog(ReportContext& r) {
  maint::ModuleEnv& env = r.env;
  ui::Screen& s = env.screen();
  ui::clear_bottom_message(s, env.colors);
  ui::clear_work_area(s, env.colors);
  ui::exploding_box(env.console, 8, 0, 16, 79,
                    ui::BoxStyle{
                        .frame = ui::Frame::kDoubleSides, .fill = std::string(1, kShade), .title = "Print options"});
  ui::exploding_box(env.console, 10, 5, 13, 73, ui::BoxStyle{.frame = ui::Frame::kDoubleSides, .shadow = true});
  std::string option = " ";
  s.write(11, 11, "Enter Choice:");
  s.write(11, 30, "1  Print on printer ");
  s.write(12, 30, "2  Print to text file");
  s.set_cursor_visible(true);
  ui::read_field(env.console, env.entry, 11, 26, option, {}, [&] { return is_choice(option); });
  s.set_cursor_visible(false);
  // Esc is tested first, because a blank option would otherwise count as the printer.
  if (env.console.last_key() == ui::key::kEsc) return PrintDestination::cancelled();
  if (option != "2") return PrintDestination::printer();
  std::optional<std::string> name = ask_text_file_name(r);
  if (!name) return PrintDestination::cancelled();
  return PrintDestination::file(std::move(*name));
}

std::optional<std::string> ask_text_file_name(ReportContext& r) {
  maint::ModuleEnv& env = r.env;
  ui::Screen& s = env.screen();
  std::string name(8, ' ');
  const auto previous = s.set_color(env.colors.panelcolor);
  ui::show_bottom_message(s, env.colors, "Enter max 8-digit text filename. System shall add (.prn) extension");
  ui::set_cursor_lines(s, 6, 7);
  ui::exploding_box(env.console, 18, 28, 20, 51,
                    ui::BoxStyle{.frame = ui::Frame::kDoubleSides, .delay = 1, .shadow = true});
  s.write(19, 31, "Filename: ");
  // A name that could not name a file would only lead to an open error
  // that no retry can mend, so the field keeps it like a blank one.
  data::FileRef ref;
  // Only the verdict on the name matters here: ref is dropped, and PrintSession::start() works it
  // out again from the name returned.
  ui::read_field(env.console, env.entry, 19, 41, name, "@!", [&] {
    const data::Status st = text_file_ref(name, &ref);
    if (!st.ok()) ui::show_bottom_message(s, env.colors, file_name_refusal(name, st));
    return st.ok();
  });
  // Cursor, message row and colour are put back before Esc is looked at, so both ways out leave
  // them alike.
  ui::set_cursor_lines(s, 32, 0);
  ui::clear_bottom_message(s, env.colors);
  s.set_color(previous);
  if (env.console.last_key() == ui::key::kEsc) return std::nullopt;
  return name;
}

// Members are destroyed after this body, so file_ still exists when abandon() calls discard() on
// it.
PrintSession::~PrintSession() {
  if (started_) {
    r_.channel.abandon();
    (void)ui::hide_wait_box(r_.env.console, r_.env.waitbox);
  }
}

bool PrintSession::start(const PrintDestination& destination) {
  PrintChannel& channel = r_.channel;
  // Every kind but kTextFile lands here, kCancelled too, so a caller has to drop a cancelled
  // destination beforehand.
  if (destination.kind != PrintDestination::Kind::kTextFile) {
    if (!ui::printer_ready(r_.env.console, channel)) return false;
    started_ = true;
    channel.route_output_to_printer();
    return true;
  }
  // A text file never needs the printer.
  data::FileRef ref;
  data::fatal_unless_ok(text_file_ref(destination.text_file, &ref), "PRINTGO");
  file_ = std::make_unique<TextFileDevice>(r_.env.data.location(), ref);
  // Set before redirect_to(), which points the channel at the device and may then throw while
  // creating the file; the destructor still gives the report up.
  started_ = true;
  channel.route_output_to_printer();
  channel.redirect_to(*file_, data::to_string(ref), r_.env.data.env().open_errors);
  return true;
}

// The eject comes first, since it does nothing once output is on the screen. end_redirection()
// clears the channel's pointer before file_.reset() destroys the device. started_ falls only after
// delivery, so a throw on the way leaves the cleanup to the destructor.
void PrintSession::close() {
  PrintChannel& channel = r_.channel;
  channel.eject();
  channel.end_redirection();
  file_.reset();
  channel.route_output_to_screen();
  started_ = false;
  ui::hide_wait_box(r_.env.console, r_.env.waitbox);
}

}  // namespace cw::reports
