#include "maint/master_browse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/clock.h"
#include "data/data_location.h"
#include "data/file_services.h"
#include "schema/layouts.h"
#include "tests/support/memory_file_system.h"
#include "schema/module_params.h"
#include "data/work_areas.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_console.h"
#include "ui/dialogs.h"
#include "ui/failure.h"

namespace cw::maint {
namespace {

namespace key = ui::key;
using cw::testing::frame;
using cw::testing::shows_frame;

struct MasterBrowseTest : ::testing::Test {
  data::MemoryFileSystem fs;
  data::FaultyFileSystem faulty{fs};  // armed only by the test of a failed write
  data::DataLocation location{faulty, "/data"};
  FixedClock clock;
  data::WorkAreas areas{location, clock, nullptr, data::standard_key_expression};
  cw::testing::TestConsole tc;
  ui::ColorScheme colors = ui::ColorScheme::for_display(true);
  ui::EntrySettings entry;
  ui::WaitBoxState waitbox;
  ModuleEnv env{tc.console, clock, areas, colors, entry, waitbox};
  data::ModuleParams params;
  CurrentEstimate estimate;

  MasterBrowseTest() {
    fs.make_directory("/data");
    EXPECT_TRUE(data::ensure_master_tables(areas).ok());
    entry.clock = &clock;
  }

  void use_module(data::Module module) {
    static const struct {
      data::Module module;
      data::BoxCorners box;
    } boxes[] = {{data::Module::kIdentification, {2, 10, 22, 69}},
                 {data::Module::kTrades, {2, 18, 22, 60}},
                 {data::Module::kCostCodes, {2, 1, 22, 78}},
                 {data::Module::kVendors, {2, 10, 22, 69}}};
    for (const auto& b : boxes)
      if (b.module == module) data::set_module_params(module, b.box, "", params);
  }

  // Appends records to TABLE (fields by name) outside the module.
  void add(const char* table, const char* index, const std::vector<std::vector<std::pair<const char*, std::string>>>& rows) {
    ASSERT_TRUE(areas.select(4).ok());
    ASSERT_TRUE(areas.use(table, index).ok());
    for (const auto& row : rows) {
      ASSERT_TRUE(areas.current()->append_blank().ok());
      for (const auto& [f, v] : row) {
        const auto& fd = areas.current()->layout().field(areas.current()->layout().find(f));
        if (fd.type == data::kNumericField)
          ASSERT_TRUE(areas.current()->replace(f, std::stod(v)).ok());
        else
          ASSERT_TRUE(areas.current()->replace(f, v).ok());
      }
    }
    ASSERT_TRUE(areas.close().ok());
    ASSERT_TRUE(areas.select(1).ok());
  }
  void add_codes(const std::vector<std::string>& codes) {
    std::vector<std::vector<std::pair<const char*, std::string>>> rows;
    for (const auto& c : codes) rows.push_back({{"COSTCODE", c}, {"TRADE", "CA"}, {"DESCRIPT", "WORK " + c}, {"UNIT", "SF"}, {"UNITCOST", "1.25"}});
    add("ES_COSTH", "ES_COSTX", rows);
  }

  // The field values of every record of TABLE in index order, one text per
  // record: the named fields joined by '|'.
  std::vector<std::string> read_back(const char* table, const char* index, std::vector<const char*> fields) {
    std::vector<std::string> out;
    EXPECT_TRUE(areas.select(3).ok());
    EXPECT_TRUE(areas.use(table, index).ok());
    data::Table& t = *areas.current();
    EXPECT_TRUE(t.for_each([&](data::Table& r) {
      std::string line;
      for (const char* f : fields) {
        if (!line.empty()) line += '|';
        line += r.text(f);
      }
      out.push_back(line);
      return data::Status::Ok();
    }).ok());
    EXPECT_TRUE(areas.close().ok());
    EXPECT_TRUE(areas.select(1).ok());
    return out;
  }
  std::vector<std::string> codes() {
    std::vector<std::string> out;
    for (const auto& l : read_back("ES_COSTH", "ES_COSTX", {"COSTCODE"})) out.push_back(l);
    return out;
  }

  void keys(std::initializer_list<int> ks) { tc.keys.add(ks); }
  void type(std::string_view text) { tc.keys.type(text); }
  const ui::Screen& seen(size_t i) { return tc.keys.seen.at(i); }
  size_t key_count() const { return tc.keys.seen.size(); }
  const ui::Screen& last_seen() { return tc.keys.seen.back(); }
  void run() { run_master_browse(env, params, estimate); }
  static bool shows(const ui::Screen& s, std::string_view text) {
    for (int r = 0; r < 25; ++r)
      if (s.row_text(r).find(text) != std::string::npos) return true;
    return false;
  }
  bool exists(const std::string& name) { return data::file_exists(location, data::FileRef{data::Drive::kDefault, name}); }
};

// ---- the browse itself ----

TEST_F(MasterBrowseTest, CostcodeBrowseShowsFrameHeadingRowsAndTheLevelSixLegend) {
  use_module(data::Module::kCostCodes);
  add_codes({"0200", "0100"});
  keys({key::kEsc});
  tc.console.screen().set_color(cw::ui::color_setting("GR/N"));
  run();
  const ui::Screen& s = seen(0);
  EXPECT_EQ(s.at(2, 1).ch, 218);  // single-line frame
  EXPECT_EQ(s.text(3, 2, 17), " CODE  TRADE     ");
  EXPECT_EQ(s.at(4, 2).ch, 196);
  EXPECT_EQ(s.text(5, 2, 30), " 0100   CA    WORK 0100       ");
  EXPECT_EQ(s.text(5, 66, 9), "     1.25");
  EXPECT_EQ(s.text(6, 2, 5), " 0200");
  EXPECT_EQ(s.at(5, 2).attr, 0x70);  // highlight in inverse
  EXPECT_EQ(s.at(6, 2).attr, 0x1F);  // rows bright white on blue
  EXPECT_EQ(s.text(24, 9, 1), "A");
  EXPECT_EQ(s.text(24, 43, 1), "B");  // Replicate and Block delete offered
  // Afterwards every table is closed, and colour and cursor are as before.
  for (int a = 1; a <= 6; ++a) EXPECT_EQ(areas.area(a), nullptr);
  EXPECT_EQ(tc.console.screen().colors(), cw::ui::color_setting("GR/N").over({}));
}

TEST_F(MasterBrowseTest, EnterMovesDownAndStaysOnTheLastRecord) {
  use_module(data::Module::kCostCodes);
  add_codes({"0100", "0200"});
  keys({key::kEnter, key::kEnter, key::kEnter, key::kEsc});
  run();
  EXPECT_EQ(seen(1).at(6, 2).attr, 0x70);
  EXPECT_EQ(last_seen().at(6, 2).attr, 0x70);
  EXPECT_EQ(last_seen().at(5, 2).attr, 0x1F);
}

// ---- add, edit ----

TEST_F(MasterBrowseTest, CostcodeAddTypesUpperCaseAndSavesOnCtrlW) {
  use_module(data::Module::kCostCodes);
  add_codes({"0100", "0200"});
  keys({'a'});
  type("0150ca");
  type("drywall");
  keys({key::kEnter});
  type("sf");
  keys({key::kEnter});
  type("12.5");
  keys({key::kCtrlW, key::kEsc});
  run();
  // The form lies over the highlighted row with its captions on the frame.
  const ui::Screen& form = seen(1);
  EXPECT_EQ(form.text(4, 3, 6), "(code)");
  EXPECT_EQ(form.text(4, 66, 11), "(unit cost)");
  EXPECT_EQ(form.at(5, 2).ch, 186);
  EXPECT_EQ(form.text(24, 15, 10), " <Ctrl-W> ");
  // Each entry at its column, as typed in upper case (before Ctrl-W).
  const ui::Screen& typed = seen(key_count() - 2);
  EXPECT_EQ(typed.text(5, 3, 21), " 0150   CA    DRYWALL");
  EXPECT_EQ(typed.text(5, 59, 5), " SF  ");
  EXPECT_EQ(read_back("ES_COSTH", "ES_COSTX", {"COSTCODE", "TRADE", "DESCRIPT", "UNIT", "UNITCOST"})[1],
            "0150|CA|DRYWALL                                 |SF |    12.50");
  // The new record takes its place in the browse order, highlighted; the
  // window shows the record before it rather than a blank row at its end.
  EXPECT_EQ(last_seen().text(5, 2, 5), " 0100");
  EXPECT_EQ(last_seen().text(6, 2, 20), " 0150   CA    DRYWAL");
  EXPECT_EQ(last_seen().at(6, 2).attr, 0x70);
  EXPECT_EQ(last_seen().text(7, 2, 5), " 0200");
}

TEST_F(MasterBrowseTest, EnterThroughEveryEntryStartsAgainAndOnlyCtrlWSaves) {
  use_module(data::Module::kTrades);
  keys({'A'});
  type("ab");
  keys({key::kEnter});  // past the last entry: back to the first
  type("x");            // over the trade code
  keys({key::kEnter, key::kEsc, key::kEsc});
  run();
  EXPECT_EQ(seen(4).cursor_col(), 21);
  EXPECT_EQ(seen(5).cursor_col(), 22);  // after "x" in the trade entry of row 5
  EXPECT_EQ(read_back("ES_TRADE", "ES_TRADX", {"TRADE"}), std::vector<std::string>{});
  // The screen under the form is back once it is left.
  EXPECT_TRUE(shows_frame(last_seen(), frame(seen(0))));
}

TEST_F(MasterBrowseTest, AddedTradeWithAnExistingCodeStandsBesideIt) {
  use_module(data::Module::kTrades);
  add("ES_TRADE", "ES_TRADX", {{{"TRADE", "AB"}, {"TRDESC", "FIRST"}}});
  keys({'a'});
  type("ab");
  type("second");
  keys({key::kCtrlW, key::kCtrlHome, key::kEsc});
  run();
  EXPECT_EQ(read_back("ES_TRADE", "ES_TRADX", {"TRADE", "TRDESC"}),
            (std::vector<std::string>{"AB|FIRST                         ", "AB|SECOND                        "}));
  EXPECT_EQ(last_seen().text(5, 19, 11), "AB    FIRST");
  EXPECT_EQ(last_seen().text(6, 19, 12), "AB    SECOND");
}

TEST_F(MasterBrowseTest, EditedCostcodeMovesToItsPlaceAndTheBrowseFollows) {
  use_module(data::Module::kCostCodes);
  add_codes({"0100", "0200", "0300"});
  keys({'e'});
  type("0400");
  keys({key::kCtrlW, key::kEsc});
  run();
  EXPECT_EQ(seen(1).text(5, 4, 4), "0100");  // the form shows the record
  EXPECT_EQ(codes(), (std::vector<std::string>{"0200", "0300", "0400"}));
  const ui::Screen& s = last_seen();
  EXPECT_EQ(s.text(5, 3, 4), "0200");  // the window filled from the top,
  EXPECT_EQ(s.text(7, 3, 4), "0400");  // the record highlighted where it stands,
  EXPECT_EQ(s.at(7, 3).attr, 0x70);
  EXPECT_EQ(s.text(3, 2, 5), " CODE");
  EXPECT_EQ(s.text(4, 2, 1), std::string(1, static_cast<char>(196)));  // the separator under the box is back
}

TEST_F(MasterBrowseTest, EmptyTableEditShowsAnEmptyFormAndWritesNothing) {
  use_module(data::Module::kCostCodes);
  keys({'E', key::kCtrlW, key::kEsc});
  run();
  const ui::Screen& form = seen(1);  // the form over the first record row
  EXPECT_EQ(form.text(4, 3, 6), "(code)");
  EXPECT_EQ(form.at(5, 2).ch, 186);
  EXPECT_EQ(form.text(5, 4, 4), "    ");
  EXPECT_EQ(form.text(5, 67, 9), "     0.00");
  EXPECT_EQ(form.cursor_row(), 5);
  EXPECT_EQ(form.cursor_col(), 4);
  EXPECT_EQ(codes(), std::vector<std::string>{});

  // Delete shows the empty record and, confirmed, removes nothing.
  tc.keys.seen.clear();
  keys({'D', 'Y', key::kEsc});
  run();
  const ui::Screen& preview = seen(1);
  EXPECT_EQ(preview.at(5, 2).ch, 186);
  EXPECT_EQ(preview.text(5, 4, 4), "    ");
  EXPECT_TRUE(shows(preview, "Confirm deletion? Y/N"));
  EXPECT_EQ(codes(), std::vector<std::string>{});
  EXPECT_EQ(last_seen().at(5, 1).ch, 179);  // the empty browse again
}

// ---- delete ----

TEST_F(MasterBrowseTest, TradeDeletePreviewShowsTheRecordInUpperCaseOverItsRow) {
  use_module(data::Module::kTrades);
  add("ES_TRADE", "ES_TRADX", {{{"TRADE", "ca"}, {"TRDESC", "carpentry"}}, {{"TRADE", "dw"}, {"TRDESC", "drywall"}}});
  keys({key::kDown, 'D', 'n', key::kEsc});
  run();
  const ui::Screen& preview = seen(2);
  EXPECT_EQ(preview.at(5, 15).ch, 214);  // the box on rows 5-7, columns 15-63
  EXPECT_EQ(preview.at(7, 63).ch, 189);
  EXPECT_EQ(preview.text(6, 16, 20), "     DW    DRYWALL  ");
  EXPECT_EQ(preview.at(6, 21).attr, 0x4F);  // in the deletion colour
  EXPECT_EQ(read_back("ES_TRADE", "ES_TRADX", {"TRADE"}), (std::vector<std::string>{"ca", "dw"}));
  EXPECT_EQ(last_seen().text(6, 19, 15), "dw    drywall  ");
}

TEST_F(MasterBrowseTest, DeleteShowsThePreviewAndRemovesOnlyWhenConfirmed) {
  for (const int answer : {'y', 'N'}) {
    SCOPED_TRACE(static_cast<char>(answer));
    use_module(data::Module::kCostCodes);
    ASSERT_TRUE(areas.select(3).ok());
    ASSERT_TRUE(areas.use("ES_COSTH", "ES_COSTX").ok());
    ASSERT_TRUE(areas.current()->for_each([](data::Table& t) { return t.delete_record(); }).ok());
    ASSERT_TRUE(areas.current()->pack().ok());
    ASSERT_TRUE(areas.close().ok());
    add_codes({"0100", "0200"});
    tc.keys.seen.clear();
    keys({key::kDown, 'd', answer, key::kEsc});
    run();
    const ui::Screen& preview = seen(2);
    EXPECT_EQ(preview.text(6, 4, 4), "0200");
    EXPECT_EQ(preview.text(6, 67, 9), "     1.25");
    EXPECT_EQ(preview.at(5, 2).ch, 214);
    EXPECT_TRUE(shows(preview, "Confirm deletion? Y/N"));
    const std::vector<std::string> kept =
        answer == 'y' ? std::vector<std::string>{"0100"} : std::vector<std::string>{"0100", "0200"};
    EXPECT_EQ(codes(), kept);
    EXPECT_EQ(last_seen().at(5, 1).ch, 179);  // the browse, repainted
  }
}

TEST_F(MasterBrowseTest, DeletingAnEstimateErasesItsFilesAndNoOthers) {
  use_module(data::Module::kIdentification);
  add("ES_IDENT", "ES_ESTX", {{{"EST_NO", "00123"}, {"DESCRIPT", "KITCHEN"}}, {{"EST_NO", "00200"}, {"DESCRIPT", "ROOF"}}});
  for (const char* n : {"00123", "00200"}) ASSERT_TRUE(data::create_estimate_files(areas, n).ok());
  estimate = {"00123   ", "KITCHEN"};
  keys({'D', 'Y', key::kEsc});
  run();
  EXPECT_EQ(seen(1).text(3, 28, 5), "00123");  // the whole form with the record
  EXPECT_EQ(seen(1).text(8, 24, 7), "KITCHEN");
  EXPECT_EQ(read_back("ES_IDENT", "ES_ESTX", {"EST_NO"}), std::vector<std::string>{"00200   "});
  EXPECT_FALSE(exists("00123.dbf"));
  EXPECT_FALSE(exists("00123.ntx"));
  EXPECT_TRUE(exists("00200.dbf"));
  EXPECT_TRUE(exists("00200.ntx"));
  EXPECT_TRUE(ui::is_blank(estimate.number));  // the current estimate is gone with it
}

// ---- replicate and block delete ----

TEST_F(MasterBrowseTest, ReplicateCopiesTheHighlightedCostcodeInEitherCase) {
  use_module(data::Module::kCostCodes);
  add_codes({"0100"});
  keys({'R', 'r', key::kCtrlHome, key::kEsc});
  run();
  EXPECT_EQ(read_back("ES_COSTH", "ES_COSTX", {"COSTCODE", "TRADE", "DESCRIPT", "UNIT", "UNITCOST"}),
            std::vector<std::string>(3, "0100|CA|WORK 0100                               |SF |     1.25"));
  for (int row : {5, 6, 7}) EXPECT_EQ(last_seen().text(row, 2, 5), " 0100");
}

TEST_F(MasterBrowseTest, ACopyMadeOnTheTopRowShowsBelowItsSource) {
  use_module(data::Module::kCostCodes);
  add_codes({"0100", "0200"});
  keys({'r', key::kEsc});
  run();
  // The copy sorts after its source; the window keeps both in view, with
  // the copy highlighted, instead of hiding the source above its top row.
  const ui::Screen& after = last_seen();
  EXPECT_TRUE(cw::testing::shows_rows(after, 2, 1, {
      "┌────────────────────────────────────────────────────────────────────────────┐",
      "│ CODE  TRADE          DESCRIPTION                       UNIT    UNIT COST   │",
      "│────────────────────────────────────────────────────────────────────────────│",
      "│ 0100   CA    WORK 0100                                  SF          1.25   │",
      "│ 0100   CA    WORK 0100                                  SF          1.25   │",
      "│ 0200   CA    WORK 0200                                  SF          1.25   │",
      "│                                                                            │",
  }));
  EXPECT_TRUE(cw::testing::attrs_are(after, 6, 2, 77, 0x70));
}

TEST_F(MasterBrowseTest, ReplicateAndBlockDeleteDoNothingAtLevelFive) {
  use_module(data::Module::kTrades);
  add("ES_TRADE", "ES_TRADX", {{{"TRADE", "CA"}, {"TRDESC", "CARPENTRY"}}});
  keys({'R', 'r', 'B', 'b', key::kEsc});
  run();
  EXPECT_EQ(read_back("ES_TRADE", "ES_TRADX", {"TRADE"}), std::vector<std::string>{"CA"});
  for (size_t i = 1; i < key_count(); ++i) EXPECT_TRUE(shows_frame(seen(i), frame(seen(0)))) << i;
}

TEST_F(MasterBrowseTest, BlockDeleteTakesTheCodesBetweenBothEndsOnPaddedText) {
  const struct {
    const char* from;
    const char* thru;
    std::vector<std::string> kept;
  } cases[] = {
      {"0100", "0199", {"0050", "0200", "1000", "2000"}},
      {"1", "2", {"0050", "0100", "0150", "0199", "0200", "2000"}},  // "1   " takes in 1000, "2   " stops short of 2000
      {"0050", "1", {"1000", "2000"}},                                // "1   " stops short of 1000
      {"2000", "0100", {"0050", "0100", "0150", "0199", "0200", "1000", "2000"}},
      {"5000", "9999", {"0050", "0100", "0150", "0199", "0200", "1000", "2000"}},  // starts past the last code
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + "-" + c.thru);
    ASSERT_TRUE(fs.remove("/data/ES_COSTH.dbf").ok());
    ASSERT_TRUE(data::ensure_master_tables(areas).ok());
    use_module(data::Module::kCostCodes);
    add_codes({"0200", "0050", "0100", "0150", "0199", "1000", "2000"});
    tc.keys.seen.clear();
    keys({'b'});
    type(c.from);
    if (std::string(c.from).size() < 4) keys({key::kEnter});
    type(c.thru);
    if (std::string(c.thru).size() < 4) keys({key::kEnter});
    keys({'y', key::kEsc});
    run();
    EXPECT_EQ(seen(1).text(9, 34, 12), "Block delete");
    EXPECT_EQ(seen(1).text(11, 31, 14), "From costcode:");
    EXPECT_EQ(codes(), c.kept);
    EXPECT_EQ(last_seen().at(13, 31).ch, last_seen().at(13, 30).ch);  // the dialog is gone
  }
}

TEST_F(MasterBrowseTest, BlockDeleteLeftWithEscOrABlankCodeAsksNothing) {
  use_module(data::Module::kCostCodes);
  add_codes({"0100"});
  keys({'B', key::kEsc});                        // Esc in the first entry
  keys({'B', key::kEnter, key::kEnter});         // both blank
  keys({'B', '0', '1', '0', '0', key::kEnter});  // Thru blank
  keys({key::kEsc});
  run();
  EXPECT_EQ(codes(), std::vector<std::string>{"0100"});
  for (size_t i = 0; i < key_count(); ++i) EXPECT_FALSE(shows(seen(i), "Confirm")) << i;
  EXPECT_TRUE(shows_frame(last_seen(), frame(seen(0))));
}

// ---- the estimate number and the identification form ----

TEST_F(MasterBrowseTest, NewEstimateSavedAtOnceHasOnlyItsNumberAndEmptyFiles) {
  use_module(data::Module::kIdentification);
  keys({'a'});
  const size_t dialog = 1;
  type("00123");
  keys({key::kEnter, key::kCtrlW, key::kEsc});
  run();
  EXPECT_EQ(seen(dialog).text(12, 28, 16), "Estimate Number:");
  EXPECT_NE(seen(dialog).row_text(24).find("Alphanumeric field, max 8 digits long"), std::string::npos);
  EXPECT_EQ(seen(dialog + 6).text(3, 11, 25), "ESTIMATE NUMBER: 00123   ");
  EXPECT_EQ(read_back("ES_IDENT", "ES_ESTX", {"EST_NO", "INSDATE", "OVERHEAD", "DEDUCT", "LENDER"}),
            std::vector<std::string>{"00123   |        |  0.00|      0.00|" + std::string(26, ' ')});
  ASSERT_TRUE(areas.use("00123", "00123").ok());
  EXPECT_EQ(areas.current()->record_count(), 0u);
  EXPECT_EQ(areas.current()->key_expression(), "phase+Costcode");
  ASSERT_TRUE(areas.close().ok());
  EXPECT_EQ(last_seen().text(5, 11, 5), "00123");
}

TEST_F(MasterBrowseTest, IdentificationFormEntriesInOrderAndCtrlWWritesThem) {
  use_module(data::Module::kIdentification);
  keys({'A'});
  type("00123");
  keys({key::kEnter});
  type("010226");  // inspection date 01/02/26
  type("ANN ADJUSTER");
  keys({key::kEnter, key::kEnter});
  type("KITCHEN FLOOD");
  for (int i = 0; i < 13; ++i) keys({key::kEnter});  // to the overhead
  type("12.5");
  keys({key::kEnter});
  type("10");
  keys({key::kEnter});
  keys({key::kEnter});  // lender
  type("250");
  keys({key::kEnter, key::kEnter});  // past the remarks: back at the first entry
  keys({key::kCtrlW, key::kEsc});
  run();
  EXPECT_EQ(read_back("ES_IDENT", "ES_ESTX", {"EST_NO", "INSDATE", "ADJUSTER", "DESCRIPT", "OVERHEAD", "PROFIT", "DEDUCT"}),
            std::vector<std::string>{"00123   |20260102|ANN ADJUSTER" + std::string(36, ' ') + "|KITCHEN FLOOD" +
                                     std::string(35, ' ') + "| 12.50| 10.00|    250.00"});
  // After the last entry the cursor is back in the inspection date.
  const ui::Screen& again = seen(key_count() - 2);
  EXPECT_EQ(again.cursor_row(), 3);
  EXPECT_EQ(again.cursor_col(), 59);
}

TEST_F(MasterBrowseTest, ImpossibleDateKeepsTheCursorInItsEntry) {
  use_module(data::Module::kIdentification);
  keys({'A'});
  type("7");
  keys({key::kEnter});
  type("133299");
  keys({key::kEnter, key::kEsc, key::kEsc});
  run();
  EXPECT_EQ(seen(key_count() - 2).cursor_row(), 3);  // still in the date after Enter
  EXPECT_EQ(read_back("ES_IDENT", "ES_ESTX", {"EST_NO"}), std::vector<std::string>{});
  EXPECT_FALSE(exists("7.dbf"));
}

TEST_F(MasterBrowseTest, DuplicateNumberAndEscAddNothing) {
  use_module(data::Module::kIdentification);
  add("ES_IDENT", "ES_ESTX", {{{"EST_NO", "00123"}}});
  keys({'a'});
  type("00123");
  keys({key::kEnter});
  const size_t popup = 7;
  keys({' '});  // the error pop-up
  keys({'a', 'X', key::kEsc});
  keys({key::kEsc});
  run();
  EXPECT_TRUE(shows(seen(popup), "Duplicate file number!"));
  EXPECT_EQ(read_back("ES_IDENT", "ES_ESTX", {"EST_NO"}), std::vector<std::string>{"00123   "});
  // Esc in the number: no error, the browse as it was.
  EXPECT_TRUE(shows_frame(last_seen(), frame(seen(0))));
}

TEST_F(MasterBrowseTest, ANumberThatDiffersOnlyInLetterCaseIsADuplicate) {
  use_module(data::Module::kIdentification);
  // Stored by another program in lower case, with its files and a line.
  add("ES_IDENT", "ES_ESTX", {{{"EST_NO", "ab1c"}}});
  ASSERT_TRUE(data::create_estimate_files(areas, "ab1c").ok());
  add("ab1c", "ab1c", {{{"PHASE", "1"}, {"DESCRIPT", "KEEP ME"}}});
  keys({'a'});
  type("AB1C");
  keys({key::kEnter});
  const size_t popup = 6;
  keys({' ', key::kEsc});
  run();
  EXPECT_TRUE(shows(seen(popup), "Duplicate file number!"));
  EXPECT_EQ(read_back("ES_IDENT", "ES_ESTX", {"EST_NO"}), std::vector<std::string>{"ab1c    "});
  EXPECT_EQ(read_back("ab1c", "ab1c", {"DESCRIPT"}).size(), 1u) << "the estimate's lines are kept";
}

TEST_F(MasterBrowseTest, ANewEstimateWhoseSaveFailsLeavesNoRegisterRecord) {
  // Each write and each sync of the save in turn fails once. All or
  // nothing: the register holds the number with both its files, or
  // neither, and after a failure the browse shows the register as it was.
  use_module(data::Module::kIdentification);
  for (const auto op : {data::FaultyFileSystem::Op::kWrite, data::FaultyFileSystem::Op::kSync}) {
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE((op == data::FaultyFileSystem::Op::kWrite ? "write " : "sync ") + std::to_string(nth));
      tc.keys.seen.clear();
      tc.keys.set(std::vector<int>{});  // none left over from a run that ended
      const int before = faulty.count(op);
      size_t taken = 0;
      tc.keys.before_key = [&](size_t) {
        if (taken++ == 7) faulty.fail_at(op, nth);  // as Ctrl+W is taken
      };
      keys({'a'});
      type("00123");
      keys({key::kEnter, key::kCtrlW, ' ', key::kEsc});
      // A failure the browse cannot go on from (an index left half-changed,
      // closing the tables at the end) ends the run with its message; the
      // data must be whole all the same.
      bool ended = false;
      try {
        run();
      } catch (const cw::FatalError&) {
        ended = true;
      }
      tc.keys.before_key = nullptr;
      const bool fired = faulty.count(op) - before >= nth;
      faulty.disarm();
      ASSERT_TRUE(areas.close_all().ok());
      const auto numbers = read_back("ES_IDENT", "ES_ESTX", {"EST_NO"});
      const bool files = exists("00123.dbf") && exists("00123.ntx");
      if (numbers.empty()) {
        EXPECT_FALSE(exists("00123.dbf") || exists("00123.ntx"));
        if (!ended) {
          EXPECT_FALSE(shows(last_seen(), "00123")) << "the browse as it was";
        }
      } else {
        EXPECT_EQ(numbers, std::vector<std::string>{"00123   "});
        EXPECT_TRUE(files);
      }
      // The next run starts from an empty register again.
      ASSERT_TRUE(areas.use("ES_IDENT", "ES_ESTX").ok());
      if (!numbers.empty()) {
        ASSERT_TRUE(areas.current()->delete_record().ok());
        ASSERT_TRUE(areas.current()->pack().ok());
      }
      ASSERT_TRUE(areas.close_all().ok());
      (void)data::delete_estimate_files(location, "00123");
      if (!fired) break;
    }
  }
}

TEST_F(MasterBrowseTest, NumbersThatWouldNameOtherFilesAreRefusedWithTheReason) {
  const struct {
    const char* number;
    const char* reason;
  } cases[] = {{"../X", "Use only letters, digits, - and _"},
               {"A/B", "Use only letters, digits, - and _"},
               {"sample", "The program keeps a file of that name"},
               {"es_costx", "The program keeps a file of that name"},
               {"OWNER", "The program keeps a file of that name"}};
  for (const auto& [number, reason] : cases) {
    SCOPED_TRACE(number);
    use_module(data::Module::kIdentification);
    tc.keys.seen.clear();
    keys({'a'});
    type(number);
    const size_t length = std::string(number).size();
    if (length < 8) keys({key::kEnter});  // a full entry is left by its last character
    const size_t popup = 1 + length + (length < 8 ? 1 : 0);
    keys({' ', key::kEsc, key::kEsc});
    run();
    EXPECT_TRUE(shows(seen(popup), reason)) << seen(popup).row_text(20);
    EXPECT_EQ(seen(popup + 1).cursor_row(), 12);  // back in the entry
    EXPECT_EQ(read_back("ES_IDENT", "ES_ESTX", {"EST_NO"}), std::vector<std::string>{});
  }
  EXPECT_TRUE(exists("SAMPLE.dbf"));
  EXPECT_FALSE(exists("X.dbf"));
}

// ---- the vendor module ----

TEST_F(MasterBrowseTest, VendorAddWithHistoryAndDeletePreview) {
  use_module(data::Module::kVendors);
  keys({'a'});
  type("v1");
  keys({key::kEnter});
  type("acme supply");
  keys({key::kEnter});
  type("12345");
  for (int i = 0; i < 13; ++i) keys({key::kEnter});  // to the first history date
  type("030426");
  type("called about order");
  keys({key::kCtrlW});
  keys({'d', 'n', key::kEsc});
  run();
  EXPECT_EQ(seen(1).text(4, 29, 15), "VENDOR NUMBER: ");
  EXPECT_EQ(seen(1).text(15, 8, 15), "CONTACT HISTORY");
  EXPECT_EQ(read_back("ES_VEND", "ES_VENDX", {"VEND_NO", "COMPANY", "EMPID", "DATE1", "ACT1", "DATE2", "DATE3"}),
            std::vector<std::string>{"V1    |ACME SUPPLY             |12345     |20260304|CALLED ABOUT ORDER" +
                                     std::string(32, ' ') + "|        |        "});
  const ui::Screen& preview = seen(key_count() - 2);
  EXPECT_EQ(preview.text(4, 44, 3), "V1" + std::string(1, static_cast<char>(196)));
  EXPECT_EQ(preview.text(16, 8, 8), "03/04/26");
  EXPECT_EQ(preview.text(17, 8, 8), "  /  /  ");
  EXPECT_EQ(read_back("ES_VEND", "ES_VENDX", {"VEND_NO"}).size(), 1u);
}

// ---- a table that is not what the module keeps ----

TEST_F(MasterBrowseTest, ForeignTableUnderTheModulesNameIsReportedNotRead) {
  data::TableLayout other;
  ASSERT_TRUE(data::TableLayout::make({{"TRADE", data::kNumericField, 4, 0}, {"NAME", data::kCharField, 10, 0}}, &other).ok());
  ASSERT_TRUE(areas.create_table("ES_TRADE", other).ok());
  ASSERT_TRUE(areas.index_on("NAME", "ES_TRADX").ok());
  ASSERT_TRUE(areas.close().ok());
  use_module(data::Module::kTrades);
  keys({' '});
  run();
  EXPECT_TRUE(shows(seen(0), "Es_trade.dbf is not the table this module keeps (field TRADE)"));
  for (int a = 1; a <= 6; ++a) EXPECT_EQ(areas.area(a), nullptr);
}

// ---- a change that cannot be written ----

TEST_F(MasterBrowseTest, FailedWriteShowsTheErrorAndKeepsTheStoredRecord) {
  use_module(data::Module::kTrades);
  add("ES_TRADE", "ES_TRADX", {{{"TRADE", "CA"}, {"TRDESC", "CARPENTRY"}}});
  const std::string before = fs.contents("/data/ES_TRADE.dbf");
  keys({'e'});
  type("ZZ");
  tc.keys.before_key = [&](size_t k) {
    if (k == 3) faulty.fail_at(data::FaultyFileSystem::Op::kWrite, 1, data::FaultyFileSystem::Action::kFail, true);
  };
  keys({key::kCtrlW, ' ', key::kEsc});
  run();
  EXPECT_TRUE(shows(seen(4), "ERROR"));
  EXPECT_EQ(fs.contents("/data/ES_TRADE.dbf"), before);
}

// A table file taken away while the browse has it open still takes the
// writes, into a file no one will read again: the change is reported as not
// kept, and a new estimate leaves no files of its own behind.
TEST_F(MasterBrowseTest, ChangeToATableTakenAwayIsReportedNotLostSilently) {
  const struct {
    const char* action;
    data::Module module;
    const char* file;
    const char* keys;  // the last one confirms the change
  } cases[] = {
      {"edit", data::Module::kTrades, "ES_TRADE", "eZZ{CtrlW}"},
      {"add", data::Module::kTrades, "ES_TRADE", "aZZ{CtrlW}"},
      {"replicate", data::Module::kCostCodes, "ES_COSTH", "R"},
      {"new estimate", data::Module::kIdentification, "ES_IDENT", "a00777{Enter}{CtrlW}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    for (const auto& m : data::master_tables()) (void)fs.remove(std::string("/data/") + m.table + ".dbf");
    ASSERT_TRUE(data::ensure_master_tables(areas).ok());
    add("ES_TRADE", "ES_TRADX", {{{"TRADE", "CA"}, {"TRDESC", "CARPENTRY"}}});
    add_codes({"0100"});
    use_module(c.module);
    tc.keys.seen.clear();
    const std::vector<int> script = cw::testing::parse_keys(c.keys);
    const size_t confirm = script.size() - 1;
    size_t taken = 0;
    tc.keys.before_key = [&](size_t) {
      if (taken++ == confirm) {
        ASSERT_TRUE(fs.remove(std::string("/data/") + c.file + ".dbf").ok());
      }
    };
    tc.keys.add(script);
    keys({' ', key::kEsc});  // the error pop-up, then leave
    run();
    tc.keys.before_key = nullptr;
    EXPECT_TRUE(shows(seen(key_count() - 2), ".dbf was removed: the change is not on disk"))
        << cw::testing::row_text(seen(key_count() - 2), 20);
    EXPECT_FALSE(exists("00777.dbf"));
    EXPECT_FALSE(exists("00777.ntx"));
  }
}

// A deletion whose pack cannot be written (the rewritten table cannot be
// renamed into place) must not leave records marked: the browse still shows
// them, and the next pack that succeeds would take them away unasked.
TEST_F(MasterBrowseTest, DeletionThatCannotBePackedLeavesEveryRecordAsItWas) {
  const struct {
    const char* action;
    const char* keys;
  } cases[] = {{"delete", "dy"}, {"block delete", "b01000199y"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    ASSERT_TRUE(fs.remove("/data/ES_COSTH.dbf").ok());
    ASSERT_TRUE(data::ensure_master_tables(areas).ok());
    use_module(data::Module::kCostCodes);
    add_codes({"0100", "0150", "0200"});
    tc.keys.seen.clear();
    bool armed = false;  // from the first key on, no rename goes through
    tc.keys.before_key = [&](size_t) {
      if (!armed) faulty.fail_at(data::FaultyFileSystem::Op::kRename, 1, data::FaultyFileSystem::Action::kFail, true);
      armed = true;
    };
    tc.keys.script(c.keys);
    keys({' ', key::kEsc});  // the error pop-up, then leave
    run();
    faulty.disarm();
    tc.keys.before_key = nullptr;
    EXPECT_TRUE(shows(seen(key_count() - 2), "ERROR"));
    std::vector<std::string> marks;
    ASSERT_TRUE(areas.use("ES_COSTH", "ES_COSTX").ok());
    ASSERT_TRUE(areas.current()->for_each([&](data::Table& t) {
      marks.push_back(t.text("COSTCODE") + (t.deleted() ? " deleted" : ""));
      return data::Status::Ok();
    }).ok());
    ASSERT_TRUE(areas.close().ok());
    EXPECT_EQ(marks, (std::vector<std::string>{"0100", "0150", "0200"}));
  }
}

// The program's open-error prompt: "Retry? (Y/N)" on row 0, N ends the run.
class RowZeroPrompt final : public data::OpenErrorHandler {
 public:
  explicit RowZeroPrompt(ui::Console& console) : console_(console) {}
  bool retry(const std::string& file_name, int dos_code) override {
    return ui::retry_prompt(console_, ui::open_error_text(file_name, dos_code));
  }

 private:
  ui::Console& console_;
};

TEST_F(MasterBrowseTest, ADeletionWhosePackWasCutShortIsFinishedAtTheNextOpen) {
  use_module(data::Module::kCostCodes);
  add_codes({"0100", "0150", "0200"});
  RowZeroPrompt prompt(tc.console);
  areas.set_open_error_handler(&prompt);
  bool armed = false;  // from the first key on, the pack cannot put its file in place
  tc.keys.before_key = [&](size_t) {
    if (!armed) faulty.fail_at(data::FaultyFileSystem::Op::kRename, 1, data::FaultyFileSystem::Action::kFail, true);
    armed = true;
  };
  keys({key::kDown, 'd', 'y', 'n'});  // confirmed; N at "Retry? (Y/N)" ends the program
  EXPECT_THROW(run(), cw::ProgramEnd);
  EXPECT_TRUE(shows(last_seen(), "Retry? (Y/N)"));
  tc.keys.before_key = nullptr;
  faulty.disarm();
  areas.set_open_error_handler(nullptr);
  ASSERT_TRUE(areas.close_all().ok());  // the program's end closes its tables

  // The next start: the confirmed deletion is done, in the file too.
  EXPECT_EQ(codes(), (std::vector<std::string>{"0100", "0200"}));
  std::unique_ptr<data::Table> raw;
  ASSERT_TRUE(areas.open_scratch("ES_COSTH", true, &raw).ok());
  EXPECT_EQ(raw->record_count(), 2u);
}

}  // namespace
}  // namespace cw::maint
