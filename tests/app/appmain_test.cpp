/*
 * Runs the whole program, appmain(), against a file system in memory, a fixed clock, a scripted
 * console and a recording printer. A test prepares files, queues the keys of a run, calls
 * appmain(), and then looks at the screens recorded as the keys were asked for, the files left
 * behind and the program's state. The keys must match the dialogs in number and order, since the
 * dialogs take them from one queue; quit_keys() ends a run that is to leave through the menu.
 * Derived fixtures prepare a monochrome console and an estimate with a damaged index.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/open_error_prompt.h"
#include "app/program.h"
#include "base/clock.h"
#include "base/errors.h"
#include "data/data_location.h"
#include "data/file_services.h"
#include "schema/layouts.h"
#include "data/mem_file.h"
#include "tests/data/data_test_support.h"
#include "schema/settings.h"
#include "tests/support/memory_file_system.h"
#include "data/work_areas.h"
#include "tests/support/recording_print_device.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_console.h"
#include "ui/keys.h"

namespace cw::app {
namespace {

namespace key = ui::key;
using cw::testing::find_last_seen;
using cw::testing::find_seen;
using cw::testing::row_contains;
using cw::testing::shows_rows;

// Character 177 is the medium shade block of code page 437, with which the program fills its title
// and message rows; the counts beside a text bring the row to 80 columns.
std::string shade(int n) { return std::string(static_cast<size_t>(n), static_cast<char>(177)); }

// The members are built in this order and refer to the ones before them: areas to location, clock
// and prompt, and p to what it runs on. Moving one up would hand out a reference to an object not
// yet built.
struct AppTest : ::testing::Test {
  explicit AppTest(bool color = true) : tc(color) { fs.make_directory("/data"); }

  data::MemoryFileSystem fs;
  FixedClock clock{Date{2026, 12, 22}};
  cw::testing::TestConsole tc;
  data::DataLocation location{fs, "/data"};
  OpenErrorPrompt prompt{tc.console};
  data::WorkAreas areas{location, clock, &prompt};
  cw::testing::RecordingPrintDevice printer;
  Program p{tc.console, clock, areas, printer};

  void keys(std::initializer_list<int> ks) { tc.keys.add(ks); }
  void type(std::string_view text) { tc.keys.type(text); }
  // The screen as it stood when key k was asked for, counted from 0: seen(0) is the title, seen(1)
  // the date dialog. at() throws when the run took fewer keys.
  const ui::Screen& seen(size_t k) { return tc.keys.seen.at(k); }
  const ui::Screen& screen() { return tc.console.screen(); }
  size_t taken() const { return tc.keys.seen.size(); }

  // Title key, the date as offered, and the setup dialog with both names.
  void first_start_keys() {
    // The x leaves the title, the first Enter takes the offered date, and the second takes the
    // offered choice of the disk menu. After the two names the last Enter takes the offered choice
    // of the cost code menu, which leaves X_CODE false.
    keys({'x', key::kEnter, key::kEnter});
    type("ACME ADJUSTERS");
    keys({key::kEnter});
    type("SECOND LINE");
    keys({key::kEnter, key::kEnter});
  }
  void quit_keys() { keys({key::kEnd, key::kEnter}); }  // End: the last pad, Quit

  // The checks are EXPECT, as ASSERT needs a function returning void; the test for a null f keeps
  // a failed open from being followed by a crash.
  std::string contents(const std::string& path) {
    std::unique_ptr<data::File> f;
    EXPECT_TRUE(fs.open(path, data::OpenMode::kRead, &f).ok()) << path;
    if (!f) return {};
    uint64_t size = 0;
    EXPECT_TRUE(f->size(&size).ok());
    std::string bytes(size, '\0');
    size_t got = 0;
    EXPECT_TRUE(f->read_at(0, size, bytes.data(), &got).ok());
    return bytes;
  }

  data::MemVariables settings_file(const std::string& path) {
    std::string bytes = contents(path);
    data::MemVariables vars;
    EXPECT_TRUE(data::decode_mem_file(bytes, path, &vars).ok());
    return vars;
  }

  // The master tables of a data location that has seen its first start.
  void make_tables(const std::string& folder) {
    // A location and work areas of its own, so the fixture's default drive and areas stay as they
    // are. It passes no prompt.
    data::DataLocation there{fs, folder};
    data::WorkAreas there_areas{there, clock};
    ASSERT_TRUE(data::ensure_master_tables(there_areas).ok());
  }

  // The settings file of a later start, with the master tables where the
  // data lives (drive B only when its folder is there).
  void write_settings(bool hard) {
    // With hard false and no /data/B no tables are made, which is how the drive-not-ready test
    // begins.
    if (hard) make_tables("/data");
    if (!hard && fs.is_directory("/data/B")) make_tables("/data/B");
    data::MemVariables vars;
    ASSERT_TRUE(vars.set("X_HARD", hard).ok());
    ASSERT_TRUE(vars.set("X_COMP", std::string("SAVED CO") + std::string(24, ' ')).ok());
    ASSERT_TRUE(vars.set("X_LINE", std::string(32, ' ')).ok());
    ASSERT_TRUE(vars.set("X_CODE", true).ok());
    ASSERT_TRUE(data::save_mem_file(location, data::FileRef{data::Drive::kA, "OWNER.MEM"}, vars, "X_*").ok());
  }
};

TEST_F(AppTest, FirstStartShowsTitleAsksDateRunsSetupAndReachesTheMenuBar) {
  first_start_keys();
  quit_keys();
  appmain(p);

  // Title screen with its message.
  EXPECT_EQ(seen(0).text(2, 6, 65),
            std::string(16, ' ') + ">>>   C L A I M W R I G H T   <<<" + std::string(16, ' '));
  EXPECT_EQ(seen(0).row_text(24), shade(25) + " Press any key to continue.. " + shade(26));
  EXPECT_EQ(seen(0).row_text(23), shade(80));
  // The date dialog over the title screen, the field in the enhanced colour.
  const ui::Screen& date = find_seen(tc.keys, row_contains(12, "Enter Today's Date:"));
  // The label takes 19 characters from column 25 and is followed by 3 blanks, so the date starts
  // at 25 + 22 = 47, the cell looked at next.
  EXPECT_EQ(date.text(12, 25, 30), "Enter Today's Date:   12/22/26");
  // In an attribute the high digit is the background and the low one the text: 0x4F is bright
  // white on red, 0x70 black on light grey.
  EXPECT_EQ(date.at(12, 47).attr, 0x4F);
  EXPECT_EQ(date.at(12, 25).attr, 0x70);
  EXPECT_EQ(date.text(2, 22, 3), ">>>");  // the title stays visible around it
  EXPECT_EQ(date.row_text(24), seen(0).row_text(24));
  // Setup, then the menu bar.
  EXPECT_EQ(find_seen(tc.keys, row_contains(0, "setup")).row_text(0),
            shade(30) + " CLAIMWRIGHT setup " + shade(31));
  const ui::Screen& menu = find_last_seen(tc.keys, row_contains(24, "Enter master data"));
  // The pads begin at columns 1, 11, 26 and 37, with Quit after them; the colour checks here and
  // in later tests read those cells.
  EXPECT_EQ(menu.row_text(0).substr(0, 56), shade(1) + " Basics    Development    Reports    Utilities    Quit ");
  EXPECT_EQ(menu.at(0, 1).attr, 0x4F);   // highlighted pad
  EXPECT_EQ(menu.at(0, 11).attr, 0x70);
  EXPECT_EQ(menu.row_text(24),
            shade(6) + " Enter master data that is accessed and used by all estimate files " + shade(7));
  // These bytes are code page 437 frame characters; shows_rows() below takes the same box spelled
  // with the Unicode ones.
  EXPECT_EQ(menu.text(16, 0, 11), "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF");
  EXPECT_EQ(menu.text(21, 0, 11), "\xB3 CLAIMWRT\xB3");
  EXPECT_TRUE(shows_rows(menu, 16, 0,
                         {"┌─────────┐",
                          "│▄▀▀▀ █  █│",
                          "│█    █  █│",
                          "│█    █▄▄█│",
                          "│▀▄▄▄ ▀██▀│",
                          "│ CLAIMWRT│",
                          "└─────────┘"}));
  EXPECT_EQ(menu.at(18, 0).attr, 0x0C);  // bright red on black
  EXPECT_EQ(menu.text(12, 0, 80), std::string(80, ' '));
  EXPECT_EQ(menu.at(12, 40).attr, 0x0F);

  // The settings file, and the tables a first start needs.
  EXPECT_EQ(contents("/data/OWNER.MEM").size(), 197u);
  auto vars = settings_file("/data/OWNER.MEM");
  EXPECT_TRUE(vars.logical("X_HARD"));
  EXPECT_EQ(vars.text("X_COMP"), "ACME ADJUSTERS" + std::string(18, ' '));
  EXPECT_EQ(vars.text("X_LINE"), "SECOND LINE" + std::string(21, ' '));
  // The fallback is the opposite of the expected value, so a variable missing from the file would
  // fail the check too.
  EXPECT_FALSE(vars.logical("X_CODE", true));
  for (const char* f : {"ES_IDENT.dbf", "ES_TRADE.dbf", "ES_COSTH.dbf", "ES_VEND.dbf", "SAMPLE.dbf", "Es_estx.ntx",
                        "Es_tradx.ntx", "Es_costx.ntx", "Es_vendx.ntx"})
    EXPECT_TRUE(data::file_exists(location, data::FileRef{data::Drive::kA, f})) << f;

  // Quit: tables closed, cursor on, the screen black on white.
  for (int a = 1; a <= 6; ++a) EXPECT_EQ(areas.area(a), nullptr);
  EXPECT_TRUE(screen().cursor_shown());
  EXPECT_EQ(screen().row_text(10), std::string(80, ' '));
  EXPECT_EQ(screen().at(10, 10).attr, 0x70);
  EXPECT_EQ(screen().at(24, 79).attr, 0x70);
}

TEST_F(AppTest, SettingsFileIsRestoredWithoutSetup) {
  write_settings(true);
  keys({'x', key::kEnter});
  quit_keys();
  appmain(p);
  // The x and Enter, then End and Enter to quit: a setup dialog would have asked for more.
  EXPECT_EQ(taken(), 4u);  // no setup dialog
  EXPECT_EQ(p.settings.company.substr(0, 8), "SAVED CO");
  EXPECT_TRUE(p.settings.prints_cost_codes);
  EXPECT_EQ(location.default_drive(), data::Drive::kA);
}

TEST_F(AppTest, AMissingMasterTableOnALaterStartIsTheOpenErrorNotAnEmptyTable) {
  write_settings(true);
  // The settings file remains, so this is not a first start and the table must not be created
  // empty.
  ASSERT_TRUE(fs.remove("/data/ES_IDENT.dbf").ok());
  keys({'x', key::kEnter, 'n'});  // N at "Retry? (Y/N)" ends the program
  EXPECT_THROW(appmain(p), cw::ProgramEnd);
  const ui::Screen& asked = find_seen(tc.keys, row_contains(0, "Retry? (Y/N)"));
  EXPECT_EQ(asked.text(0, 0, 26), "open error ES_IDENT.dbf (2");
  EXPECT_FALSE(fs.exists("/data/ES_IDENT.dbf")) << "never made anew without a word";
}

TEST_F(AppTest, ASettingsFileThatCannotBeReadWholeIsReportedAndTheSetupRuns) {
  const struct {
    const char* what;
    std::function<std::string(const std::string&)> damage;
  } cases[] = {
      {"empty", [](const std::string&) { return std::string(); }},
      {"cut", [](const std::string& f) { return f.substr(0, 60); }},
      {"X_HARD not logical", [](const std::string& f) {
         std::string d = f;
         d[11] = static_cast<char>(0xC3);  // the first variable's type: character
         return d;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from good files, as the run before it left its own settings.
    write_settings(true);
    fs.set_contents("/data/OWNER.MEM", c.damage(contents("/data/OWNER.MEM")));
    // Cleared so that find_seen() cannot match a screen of the case before.
    tc.keys.seen.clear();
    keys({'x', key::kEnter, ' '});  // title, date, the message
    type("\r");
    type("NEW CO\r");
    type("NEW LINE\r\r");
    quit_keys();
    appmain(p);
    const ui::Screen& told = find_seen(tc.keys, row_contains(20, "OWNER.MEM is damaged"));
    EXPECT_TRUE(row_contains(19, "ERROR")(told));
    EXPECT_EQ(find_seen(tc.keys, row_contains(0, "setup")).row_text(0), shade(30) + " CLAIMWRIGHT setup " + shade(31));
    auto vars = settings_file("/data/OWNER.MEM");
    EXPECT_EQ(vars.text("X_COMP"), "NEW CO" + std::string(26, ' '));
    EXPECT_TRUE(data::settings_problems(vars).empty());
    EXPECT_TRUE(fs.exists("/data/ES_IDENT.dbf"));
  }
}

TEST_F(AppTest, ADamagedTemplateIsWrittenAnewAtStartUp) {
  write_settings(true);
  data::testing::drop_last_template_record(areas.env());
  keys({'x', key::kEnter});
  quit_keys();
  appmain(p);
  std::unique_ptr<data::Table> sample;
  ASSERT_TRUE(data::Table::open(areas.env(), "SAMPLE", true, &sample).ok());
  data::TableLayout described;
  ASSERT_TRUE(data::layout_from_template(*sample, &described).ok());
  EXPECT_EQ(data::first_missing_field(described, data::estimate_layout()), "");
  // One record for each field in estimate_fields(), 14 in all.
  EXPECT_EQ(sample->record_count(), 14u);
}

TEST_F(AppTest, DataOnDriveBWhenTheSettingsSaySo) {
  // Has to come before write_settings(false), which makes the tables on drive B only when this
  // folder is there.
  fs.make_directory("/data/B");
  write_settings(false);
  keys({'x', key::kEnter});
  quit_keys();
  appmain(p);
  EXPECT_EQ(location.default_drive(), data::Drive::kB);
  EXPECT_TRUE(fs.exists("/data/B/ES_IDENT.dbf"));
  EXPECT_FALSE(fs.exists("/data/ES_IDENT.dbf"));
}

TEST_F(AppTest, DriveBNotReadyAsksToRetryAndGoesOnOnceTheFolderExists) {
  write_settings(false);
  keys({'x', key::kEnter, 'q', 'y'});
  quit_keys();
  // The first 'q' is ignored; before 'y' the folder appears.
  tc.keys.before_key = [&](size_t k) {
    // Keys count from 0: x, Enter, q, y. So the folder and its tables appear just before y is
    // handed over. The tables have to come with it: with a settings file present, a missing one
    // would raise the prompt again.
    if (k != 3) return;
    fs.make_directory("/data/B");
    make_tables("/data/B");
  };
  appmain(p);
  const ui::Screen& asked = find_seen(tc.keys, row_contains(0, "Retry? (Y/N)"));
  EXPECT_EQ(asked.text(0, 0, 10), "open error");
  EXPECT_EQ(asked.text(0, 65, 12), "Retry? (Y/N)");
  EXPECT_EQ(asked.row_text(0).substr(0, 65).find("OWNER.MEM"), std::string::npos);
  EXPECT_TRUE(fs.exists("/data/B/ES_IDENT.dbf"));
}

TEST_F(AppTest, EscInBothSetupMenusMeansDoubleFloppyAndPrintCostcodes) {
  fs.make_directory("/data/B");
  // The title and the date, Esc at the disk menu, two names left blank, Esc at the cost code menu.
  keys({'x', key::kEnter, key::kEsc, key::kEnter, key::kEnter, key::kEsc});
  quit_keys();
  appmain(p);
  EXPECT_FALSE(p.settings.data_on_hard_disk);
  EXPECT_TRUE(p.settings.prints_cost_codes);
  auto on_b = settings_file("/data/B/OWNER.MEM");
  EXPECT_FALSE(on_b.logical("X_HARD", true));
  EXPECT_TRUE(on_b.logical("X_CODE"));
  EXPECT_EQ(on_b.text("X_COMP"), std::string(32, ' '));
  // With the data on B the file is kept in both folders, byte for byte the same.
  EXPECT_EQ(contents("/data/OWNER.MEM"), contents("/data/B/OWNER.MEM"));
  EXPECT_EQ(location.default_drive(), data::Drive::kB);
}

TEST_F(AppTest, TypingTheLastCharacterOfTheCompanyNameMovesOnToTheSecondLine) {
  keys({'x', key::kEnter, key::kEnter});
  type(std::string(32, 'N'));  // fills the field: no Enter needed
  // Goes to the second line only if the 32nd N has already moved on; the first Enter below ends it
  // and the second answers the cost code menu.
  type("L2");
  keys({key::kEnter, key::kEnter});
  quit_keys();
  appmain(p);
  EXPECT_EQ(p.settings.company, std::string(32, 'N'));
  EXPECT_EQ(p.settings.second_header_line, "L2" + std::string(30, ' '));
}

TEST_F(AppTest, DropDownMenusOpenWithTheirFramesAndEscRestoresTheScreen) {
  write_settings(true);
  keys({'x', key::kEnter});
  // Open each drop-down and leave it with Esc, moving right along the bar.
  keys({key::kEnter, key::kEsc, key::kRight, key::kEnter, key::kEsc, key::kRight, key::kEnter, key::kDown,
        key::kDown, key::kEsc, key::kRight, key::kEnter, key::kEsc, key::kEsc});
  quit_keys();
  appmain(p);
  // Basics open.
  const ui::Screen& basics = find_seen(tc.keys, row_contains(2, "a. Estimate identification"));
  EXPECT_TRUE(shows_rows(basics, 1, 1,
                         {"╓────────────────────────────╖",
                          "║ a. Estimate identification ║",
                          "║ b. Trade identification    ║",
                          "║ c. Standard costcodes      ║",
                          "╙────────────────────────────╜"}));
  EXPECT_EQ(basics.at(2, 2).attr, 0x4F);
  EXPECT_EQ(basics.at(3, 2).attr, 0x70);
  EXPECT_EQ(basics.row_text(24),
            shade(6) + "   Assign estimate number and enter or modify identification data  " + shade(7));
  // After Esc the main screen is back, the bar still on Basics.
  EXPECT_EQ(seen(4).text(2, 1, 30), std::string(30, ' '));
  EXPECT_EQ(seen(4).at(0, 1).attr, 0x4F);
  // Reports: the separator row is not a prompt; two Downs reach prompt c.
  const ui::Screen& reports = find_seen(tc.keys, row_contains(24, "Print estimate identifications listing"));
  // The separator is in row 4 and prompt c in row 5, so the second Down, coming from prompt b, has
  // to skip a row.
  EXPECT_EQ(reports.text(4, 26, 30), "\xBA" + std::string(28, '\xC4') + "\xBA");
  EXPECT_EQ(reports.at(5, 27).attr, 0x4F);
  EXPECT_EQ(reports.text(5, 27, 28), " c. Estimate identification ");
  // Utilities.
  const ui::Screen& utilities = find_seen(tc.keys, row_contains(4, "c. Reindex estimate files"));
  EXPECT_EQ(utilities.text(4, 38, 27), " c. Reindex estimate files ");
  EXPECT_EQ(utilities.text(1, 37, 1), "\xD6");
  EXPECT_EQ(utilities.text(5, 65, 1), "\xBD");
  // Esc in a drop-down leaves 0 in its variable; Esc on the bar does nothing.
  EXPECT_EQ(p.state.menu.reports, 0);
  EXPECT_EQ(find_last_seen(tc.keys, row_contains(24, "Program setup and utilities")).at(0, 37).attr, 0x4F);
}

TEST_F(AppTest, EscOnTheMenuBarKeepsThePadThatWasHighlighted) {
  write_settings(true);
  keys({'x', key::kEnter});
  // Open Basics and leave it, so the bar's last choice is Basics; then move
  // to Reports on the bar and press Esc there.
  keys({key::kEnter, key::kEsc, key::kRight, key::kRight, key::kEsc, 'k'});
  quit_keys();
  appmain(p);
  // Key 6 is the Esc and key 7 the k, so seen(8) is what End finds.
  const ui::Screen& after_esc = seen(8);  // the bar drawn again after Esc
  EXPECT_EQ(after_esc.at(0, 26).attr, 0x4F);  // " Reports " highlighted
  EXPECT_EQ(after_esc.at(0, 1).attr, 0x70);   // " Basics " not
  EXPECT_EQ(p.state.menu.bar, 5);             // then End, Enter: Quit
}

TEST_F(AppTest, EstimateEntriesOnAnEmptyRegisterSayNoRecordsFound) {
  write_settings(true);
  keys({'x', key::kEnter});
  // Right and Enter open Development, the next Enter takes Build estimate and the third answers
  // the empty pick list; k dismisses the message.
  keys({key::kRight, key::kEnter, key::kEnter, key::kEnter, 'k'});  // Development, Build estimate, picker
  quit_keys();
  appmain(p);
  const ui::Screen& picker = find_seen(tc.keys, row_contains(0, "Build estimate"));
  EXPECT_EQ(picker.row_text(0), shade(32) + " Build estimate " + shade(32));
  EXPECT_EQ(picker.text(3, 11, 18), "EST NO DESCRIPTION");
  const ui::Screen& error = find_seen(tc.keys, row_contains(20, "No records found!"));
  EXPECT_EQ(error.text(20, 31, 17), "No records found!");
  EXPECT_EQ(error.text(19, 36, 9), "\xB9 ERROR \xCC");
  EXPECT_EQ(p.params.module, data::Module::kNone);  // no module ran
  EXPECT_EQ(p.state.menu.development, 1);     // the entry that ran stays highlighted
}

TEST_F(AppTest, AnEstimateNumberThatCannotNameAFileIsRefusedWhereItIsPicked) {
  // Build estimate, Append file, the two estimate reports and the estimate
  // reindex, each on a register whose only number another program wrote as
  // "../UP".
  const struct {
    const char* entry;
    std::initializer_list<int> keys;  // from the menu bar to the pick list
  } entries[] = {
      {"Build estimate", {key::kRight, key::kEnter, key::kEnter}},
      {"Append files", {key::kRight, key::kEnter, key::kDown, key::kEnter}},
      {"Report estimate summary", {key::kRight, key::kRight, key::kEnter, key::kEnter}},
      {"Report estimate detail", {key::kRight, key::kRight, key::kEnter, key::kDown, key::kEnter}},
      {"Reindex estimate file", {key::kEnd, key::kLeft, key::kEnter, key::kEnd, key::kEnter}},
  };
  write_settings(true);
  ASSERT_TRUE(data::ensure_master_tables(areas).ok());
  ASSERT_TRUE(areas.use("ES_IDENT", "ES_ESTX").ok());
  ASSERT_TRUE(areas.current()->append_blank().ok());
  // "../UP" fits the 8 characters of EST_NO but would lead out of the data folder as a file name,
  // so the register can hold it and the program has to refuse it.
  ASSERT_TRUE(areas.current()->replace("EST_NO", "../UP").ok());
  ASSERT_TRUE(areas.close_all().ok());
  for (const auto& e : entries) {
    SCOPED_TRACE(e.entry);
    tc.keys.seen.clear();
    p.state = AppState{};  // each run starts with the menus as a new start finds them
    keys({'x', key::kEnter});
    keys(e.keys);
    keys({key::kEnter, 'k'});  // the number picked; a key for the pop-up
    quit_keys();
    ASSERT_NO_THROW(appmain(p));
    const ui::Screen& error = find_seen(tc.keys, row_contains(20, "cannot name its files"));
    EXPECT_NE(error.row_text(20).find("Estimate number ../UP cannot name its files!"), std::string::npos);
    EXPECT_NE(error.row_text(0).find(e.entry), std::string::npos);
    EXPECT_TRUE(ui::is_blank(p.estimate.number));
    EXPECT_EQ(printer.jobs.size(), 0u);
  }
}

TEST_F(AppTest, ReindexBasicFilesRebuildsDamagedIndexes) {
  write_settings(true);
  ASSERT_TRUE(data::ensure_master_tables(areas).ok());
  ASSERT_TRUE(areas.use("ES_TRADE", "ES_TRADX").ok());
  // Entered in descending order, so that "10" comes first below only when the rebuilt index orders
  // the records.
  for (const char* t : {"20", "10"}) {
    ASSERT_TRUE(areas.current()->append_blank().ok());
    ASSERT_TRUE(areas.current()->replace("TRADE", t).ok());
  }
  ASSERT_TRUE(areas.close_all().ok());
  fs.set_contents("/data/Es_tradx.ntx", std::string(1024, 'x'));  // damaged
  keys({'x', key::kEnter});
  // End goes to Quit and Left back to Utilities; Down then reaches entry b.
  keys({key::kEnd, key::kLeft, key::kEnter, key::kDown, key::kEnter});  // Utilities, b
  quit_keys();
  appmain(p);
  // The whole list is compared: a further tone, such as one for an error, would fail the test.
  EXPECT_EQ(tc.sound.tones, (std::vector<ui::Tone>{{800, 1}, {1600, 1}, {1600, 1}, {800, 1}}));
  ASSERT_TRUE(areas.use("ES_TRADE", "ES_TRADX").ok());
  ASSERT_TRUE(areas.current()->index()->check_integrity().ok());
  EXPECT_EQ(areas.current()->text("TRADE"), "10");
  ASSERT_TRUE(areas.close_all().ok());
}

struct MonochromeAppTest : AppTest {
  // Passes the colour choice up because tc is built in the base constructor, before this class's
  // own body runs.
  MonochromeAppTest() : AppTest(false) {}
};

TEST_F(MonochromeAppTest, MonochromeColoursAndNoExplosion) {
  write_settings(true);
  keys({'x', key::kEnter});
  quit_keys();
  appmain(p);
  EXPECT_EQ(p.colors.menucolor, cw::ui::color_setting("N/W,W/N"));
  // Key 1 is asked for in the date dialog, whose field starts at column 47; 0x07 is light grey on
  // black.
  EXPECT_EQ(seen(1).at(12, 47).attr, 0x07);  // the date field: enhanced W/N
  EXPECT_EQ(seen(0).at(22, 10).attr, 0x70);  // no shadow under the title box
  EXPECT_EQ(tc.pacer.total, 0);
}

}  // namespace
}  // namespace cw::app

namespace cw::app {
namespace {

// Leaves an estimate 00123 with two detail records and an unreadable index file, and queues the
// keys as far as entry c of Utilities, highlighted but not chosen. Each test adds what follows. A
// failed ASSERT in SetUp() keeps the test body from running.
struct EstIndexTest : AppTest {
  void SetUp() override {
    write_settings(true);
    ASSERT_TRUE(data::ensure_master_tables(areas).ok());
    ASSERT_TRUE(areas.use("ES_IDENT", "ES_ESTX").ok());
    ASSERT_TRUE(areas.current()->append_blank().ok());
    ASSERT_TRUE(areas.current()->replace("EST_NO", "00123").ok());
    // The trailing blanks are those of the 8-character register field; estimate_file_name() drops
    // them, so the files are 00123.dbf and 00123.ntx.
    ASSERT_TRUE(data::create_estimate_files(areas, "00123   ").ok());
    ASSERT_TRUE(areas.use("00123").ok());
    for (const char* phase : {"10", "1 "}) {
      ASSERT_TRUE(areas.current()->append_blank().ok());
      ASSERT_TRUE(areas.current()->replace("PHASE", phase).ok());
    }
    ASSERT_TRUE(areas.close_all().ok());
    fs.set_contents("/data/00123.ntx", "not an index");
    keys({'x', key::kEnter});
    keys({key::kEnd, key::kLeft, key::kEnter, key::kEnd});  // Utilities, c. Reindex estimate files
  }
};

TEST_F(EstIndexTest, RebuildsThePickedEstimatesIndex) {
  keys({key::kEnter, key::kEnter});  // choose it; then pick 00123
  quit_keys();
  appmain(p);
  const ui::Screen& picking = find_seen(tc.keys, row_contains(0, "Reindex estimate file"));
  EXPECT_EQ(picking.row_text(0), shade(28) + " Reindex estimate file " + shade(29));
  // The drop-down menu is cleared away: row 1, above the pick list, is blank.
  EXPECT_EQ(picking.row_text(1), std::string(80, ' '));
  ASSERT_TRUE(areas.use("00123", "00123").ok());
  ASSERT_TRUE(areas.current()->index()->check_integrity().ok());
  // A blank is code 32 and 0 is code 48, which puts "1 " ahead although it was added second.
  EXPECT_EQ(areas.current()->text("PHASE"), "1 ");  // "1 " sorts before "10"
  ASSERT_TRUE(areas.close_all().ok());
}

TEST_F(EstIndexTest, EscInThePickListLeavesEveryFileUntouched) {
  keys({key::kEnter, key::kEsc});
  quit_keys();
  appmain(p);
  EXPECT_EQ(contents("/data/00123.ntx"), "not an index");
}

TEST_F(AppTest, EscInTheDateDialogKeepsTheSystemDate) {
  write_settings(true);
  // The 01 typed before Esc is dropped with the dialog: 22 December 2026 is what the fixed clock
  // gives.
  keys({'x', '0', '1', key::kEsc});
  quit_keys();
  appmain(p);
  EXPECT_EQ(p.report.today, (Date{2026, 12, 22}));
}

TEST_F(AppTest, TheDateTypedIsTakenWithItsCentury) {
  write_settings(true);
  keys({'x'});
  // Taken as month, day and year: 05 01 25 is 1 May 2025. No Enter follows, as one would be left
  // over for the menu bar.
  type("050125");  // typing past the last position leaves the field
  quit_keys();
  appmain(p);
  EXPECT_EQ(p.report.today, (Date{2025, 5, 1}));
}

}  // namespace
}  // namespace cw::app
