// CSV cells as a spreadsheet reads them: texts it would run as formulas
// carry the apostrophe guard, numbers stay numbers, and the reader takes
// the guard off again.
#include <gtest/gtest.h>

#include "tool/csv_file.h"

namespace cw::tool {
namespace {

TEST(CsvFormulaGuard, TextsAreGuardedNumbersAreNot) {
  struct Case {
    const char* text;
    const char* written;  // the cell as it stands in the file
  } cases[] = {
      {"=1+1", "'=1+1"},
      {"+SUM(A1:A9)", "'+SUM(A1:A9)"},
      {"-2+3", "'-2+3"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\t=1", "'\t=1"},
      {"\r=1", "\"'\r=1\""},           // quoted for the line break
      {"=A1,B1", "\"'=A1,B1\""},       // quoted for the comma, guard inside
      {"-", "'-"},
      {"'=1", "''=1"},                 // a stored apostrophe before a formula keeps its own
      {"''@x", "'''@x"},
      {"'plain", "'plain"},            // nothing a spreadsheet would run: as it is
      {"A=1", "A=1"},
      {" =1", "\" =1\""},
      {"-12.50", "-12.50"},            // numbers, negative ones too, stay numbers
      {"245", "245"},
      {"0.00", "0.00"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CsvWriter w;
    w.row({c.text, "x"});
    EXPECT_EQ(w.text(), std::string(c.written) + ",x\r\n");
    std::vector<CsvRow> rows;
    ASSERT_TRUE(read_csv(w.text(), &rows).ok());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(csv_text_value(rows[0].fields[0]), c.text);
  }
  // A cell that a person typed with the guard reads as the text it guards;
  // an apostrophe before anything else is part of the text.
  EXPECT_EQ(csv_text_value("'=1"), "=1");
  EXPECT_EQ(csv_text_value("'plain"), "'plain");
  EXPECT_EQ(csv_text_value("'"), "'");
}

}  // namespace
}  // namespace cw::tool
