// The module parameter block: each module's table, index, form,
// legend level, box, heading and browse row, to the character.
#include <gtest/gtest.h>

#include "schema/layouts.h"
#include "schema/module_params.h"
#include "tests/data/data_test_support.h"

namespace cw::data {
namespace {

using testing::MemoryData;

// A record of `layout` with the given field values (texts, or numbers for
// numeric fields as text like "2.5").
std::string record_bytes(MemoryData& d, const TableLayout& layout,
                         const std::vector<std::pair<const char*, std::string>>& values) {
  // The fresh record starts blank, so fields missing from `values` stay blank in the result.
  EXPECT_OK(d.areas.create_table("ROW", layout));
  Table* t = d.areas.current();
  EXPECT_OK(t->append_blank());
  for (const auto& [field, value] : values) {
    // Numeric fields take a number, not text. std::stod throws on text that does not start with
    // one, so the values in the tables must be readable as numbers.
    if (layout.field(layout.find(field)).type == kNumericField) {
      EXPECT_OK(t->replace(field, std::stod(value)));
    } else {
      EXPECT_OK(t->replace(field, value));
    }
  }
  // A copy is taken before the table closes, so the result does not depend on the table still
  // being open. Closing also lets the next call with the same `d` start over with ROW.
  std::string bytes(t->record().bytes());
  EXPECT_OK(d.areas.close());
  return bytes;
}

TEST(BrowseRows, EachModuleToTheCharacter) {
  MemoryData d;
  struct Case {
    Module module;
    const TableLayout& layout;
    std::vector<std::pair<const char*, std::string>> values;
    std::string row;
  };
  // Rows are compared whole, padding included. In the estimate lines the price is rounded before
  // it is multiplied: 0.335 becomes 0.34, and 3 x 0.34 = 1.02, where 3 x 0.335 would have given
  // 1.01. A description too long for its column is cut, which drops PAINT, and at 100%
  // depreciation -4 x 12.50 = -50.00 leaves 0.00.
  const Case cases[] = {
      {Module::kIdentification, es_ident_layout(), {{"EST_NO", "00123"}, {"DESCRIPT", "KITCHEN FIRE"}},
       "00123     KITCHEN FIRE" + std::string(36, ' ')},
      {Module::kTrades, es_trade_layout(), {{"TRADE", "P"}, {"TRDESC", "PLUMBING"}}, "P     PLUMBING" + std::string(22, ' ')},
      {Module::kCostCodes, es_costh_layout(),
       {{"COSTCODE", "12"}, {"TRADE", "DW"}, {"DESCRIPT", "DRYWALL"}, {"UNIT", "SF"}, {"UNITCOST", "1234.5"}},
       std::string(" ") + "12  " + "   " + "DW" + "    " + "DRYWALL" + std::string(33, ' ') + "   " + "SF " + "    " +
           "  1234.50"},
      {Module::kVendors, es_vend_layout(), {{"VEND_NO", "V1"}, {"COMPANY", "ACME SUPPLY"}, {"CITY", "DAYTON"}},
       "V1      ACME SUPPLY" + std::string(13, ' ') + "  DAYTON" + std::string(14, ' ')},
      // 2.5 x 0.41 = 1.025 rounds half away to 1.03; 10% of it 0.1025 -> 0.10;
      // the rest 0.9225 -> 0.92.
      {Module::kEstimateLines, estimate_layout(),
       {{"PHASE", "1"}, {"COSTCODE", "12"}, {"DESCRIPT", "DRYWALL PATCH AND PAINT"}, {"QTY", "2.5"},
        {"UNIT", "SF"}, {"UNITCOST", "0.41"}, {"DEPREC", "10"}},
       "1   12   DRYWALL PATCH AND     2.50 SF      0.41      1.03      0.10      0.92"},
      // A line without cost code, unit or depreciation keeps its columns.
      {Module::kEstimateLines, estimate_layout(), {{"PHASE", "10"}, {"QTY", "3"}, {"UNITCOST", "0.335"}},
       "10" + std::string(25, ' ') + "    3.00    " + "     0.34" + "      1.02" + "      0.00" + "      1.02"},
      {Module::kEstimateLines, estimate_layout(), {{"PHASE", "2A"}, {"QTY", "-4"}, {"UNITCOST", "12.5"}, {"DEPREC", "100"}},
       "2A" + std::string(25, ' ') + "   -4.00    " + "    12.50" + "    -50.00" + "    -50.00" + "      0.00"},
  };
  for (const auto& c : cases) {
    // A new block for each case keeps a browse row set for one module from passing the test for
    // the next.
    ModuleParams p;
    set_module_params(c.module, {2, 0, 22, 79}, "00123   ", p);
    // An unset row function stops the test here instead of failing in the call below.
    ASSERT_TRUE(p.browse_row) << static_cast<int>(c.module);
    std::string bytes = record_bytes(d, c.layout, c.values);
    std::string row = p.browse_row(Record(c.layout, bytes));
    EXPECT_EQ(row, c.row) << static_cast<int>(c.module);
  }
  // The widths of a blank record's rows.
  const std::pair<Module, size_t> widths[] = {{Module::kIdentification, 58}, {Module::kTrades, 36}, {Module::kCostCodes, 73}, {Module::kVendors, 54}, {Module::kEstimateLines, 78}};
  // This list runs parallel to `widths`: entry i of both must belong to the same module, and the
  // loop bound must follow their length.
  const TableLayout* layouts[] = {&es_ident_layout(), &es_trade_layout(), &es_costh_layout(), &es_vend_layout(),
                                  &estimate_layout()};
  for (size_t i = 0; i < 5; ++i) {
    ModuleParams p;
    set_module_params(widths[i].first, {}, "", p);
    std::string blank = layouts[i]->blank_record();
    // A blank record gives the same width as a filled one, so rows line up in the browse. For the
    // trades, 6 + 8 + 22 in the filled row above is the 36 expected here.
    EXPECT_EQ(p.browse_row(Record(*layouts[i], blank)).size(), widths[i].second) << static_cast<int>(widths[i].first);
  }
}

TEST(BrowseRows, HeadingsHaveTheirWordsAtTheirColumns) {
  struct Case {
    Module module;
    size_t width;
    std::vector<std::pair<const char*, size_t>> words;
  };
  // Each width is the column of the last word plus its length, for example 64 + 9 = 73 for the
  // cost codes, so a heading carries no blanks at its end. "UNIT " is written with its blank and
  // must be found at 56, ahead of the one inside UNIT COST.
  const Case cases[] = {
      {Module::kIdentification, 19, {{"EST NO", 0}, {"DESCRIPTION", 8}}},
      {Module::kTrades, 24, {{"TRADE", 0}, {"DESCRIPTION", 13}}},
      {Module::kCostCodes, 73, {{"CODE", 1}, {"TRADE", 7}, {"DESCRIPTION", 22}, {"UNIT ", 56}, {"UNIT COST", 64}}},
      {Module::kVendors, 38, {{"VENDOR", 0}, {"COMPANY", 8}, {"CITY", 34}}},
      {Module::kEstimateLines, 78,
       {{"PHS", 0}, {"CODE", 4}, {"DESCRIPTION", 11}, {"QTY/UN", 31}, {"UNIT/COST", 39}, {"REPL/COST", 49},
        {"DEPREC", 62}, {"ACV/LOSS", 70}}},
  };
  for (const auto& c : cases) {
    ModuleParams p;
    set_module_params(c.module, {}, "", p);
    EXPECT_EQ(p.heading.size(), c.width) << static_cast<int>(c.module);
    // find gives the first place a word occurs, and npos when it is missing, which fails the
    // comparison as well.
    for (const auto& [word, col] : c.words) EXPECT_EQ(p.heading.find(word), col) << static_cast<int>(c.module) << " " << word;
  }
}

TEST(SetParam, FillsTheBlockPerModule) {
  struct Case {
    Module module;
    BoxCorners box;
    const char* base;
    const char* index;
    EntryForm form;
    int legend_level;
  };
  const Case cases[] = {
      {Module::kIdentification, {2, 10, 22, 69}, "Es_ident", "Es_estx", EntryForm::kIdent, 5},
      {Module::kTrades, {2, 18, 22, 60}, "Es_trade", "Es_tradx", EntryForm::kTrade, 5},
      {Module::kCostCodes, {2, 1, 22, 78}, "Es_costh", "Es_costx", EntryForm::kCostcode, 6},
      {Module::kVendors, {3, 4, 20, 70}, "Es_vend", "Es_vendx", EntryForm::kVendor, 5},
  };
  for (const auto& c : cases) {
    ModuleParams p;
    // The four master modules bring their own table and index names. Passing "IGNORED" shows that
    // the caller's text does not get into cur_base or cur_index, while the box is taken over as
    // given.
    set_module_params(c.module, c.box, "IGNORED", p);
    EXPECT_EQ(p.module, c.module);
    EXPECT_EQ(p.box, c.box) << static_cast<int>(c.module);
    EXPECT_EQ(p.cur_base, c.base);
    EXPECT_EQ(p.cur_index, c.index);
    EXPECT_EQ(p.form, c.form);
    EXPECT_EQ(p.legend_level, c.legend_level);
  }

  // de: the estimate's number for table and index; form and legend level
  // stay those of the last master module.
  ModuleParams p;
  // One block goes through the next three calls on purpose: what a call leaves alone is visible
  // only if an earlier call has filled it.
  set_module_params(Module::kCostCodes, {2, 1, 22, 78}, "", p);
  set_module_params(Module::kEstimateLines, {2, 0, 22, 79}, "00123   ", p);
  // The extra parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ(p.box, (BoxCorners{2, 0, 22, 79}));
  EXPECT_EQ(p.cur_base, "00123   ");
  EXPECT_EQ(p.cur_index, "00123   ");
  EXPECT_EQ(p.form, EntryForm::kCostcode);
  EXPECT_EQ(p.legend_level, 6);
  EXPECT_EQ(p.heading, kLineHeading);

  // Any other module: only the module and the box.
  set_module_params(Module::kAppendFile, {1, 2, 3, 4}, "99999", p);
  EXPECT_EQ(p.module, Module::kAppendFile);
  EXPECT_EQ(p.box, (BoxCorners{1, 2, 3, 4}));
  EXPECT_EQ(p.cur_base, "00123   ");
  EXPECT_EQ(p.form, EntryForm::kCostcode);
  EXPECT_EQ(p.heading, kLineHeading);
}

}  // namespace
}  // namespace cw::data
