#pragma once
// LibreOffice as the tests' office suite: a file converted headless with a
// profile of the test's own (others run it at the same time), so a test
// can read a workbook back as a spreadsheet user sees it, or save a price
// list as a spreadsheet saves it.
#include <string>

namespace cw::testing {

// Converts `input` (a path) with the filter `to` (as soffice --convert-to
// takes it, e.g. "xlsx" or "csv:Text - txt - csv (StarCalc):44,34,76")
// into `out_dir`, using `scratch`/lo-profile as the profile. True when
// soffice ended well.
inline bool office_convert(const std::string& scratch, const std::string& input, const std::string& to,
                           const std::string& out_dir) {
  auto quoted = [](const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  };
  const std::string cmd = "soffice -env:UserInstallation=file://" + scratch + "/lo-profile --headless --convert-to " +
                          quoted(to) + " --outdir " + quoted(out_dir) + " " + quoted(input) + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// The filter options of a CSV saved by LibreOffice: comma, double quote,
// the character set (76 UTF-8, 1 Windows-1252), cells as shown, the sheet
// (1-based; the file is then named after the workbook and the sheet).
inline std::string office_csv_filter(int charset, int sheet = 1) {
  return "csv:Text - txt - csv (StarCalc):44,34," + std::to_string(charset) + ",1,,0,false,true,true,false,false," +
         std::to_string(sheet);
}

}  // namespace cw::testing
