// claimwright-tool against the program's own reports: the built program
// prints the estimate summary and detail of an estimate to text files in a
// pseudo-terminal; the tool's export of the same estimate carries every
// printed amount, and its PDFs of the two reports hold their rows and one
// page per form feed (read back by poppler).
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/clock.h"
#include "data/data_location.h"
#include "data/file_system.h"
#include "schema/layouts.h"
#include "data/work_areas.h"
#include "first_start.h"
#include "pty_harness.h"
#include "tests/support/estimate_lines.h"
#include "tests/support/file_bytes.h"

namespace cw::e2e {
namespace {

const std::string kProgram = std::string(CW_BINARY_DIR) + "/claimwright";
const std::string kTool = std::string(CW_BINARY_DIR) + "/claimwright-tool";

using cw::testing::file_bytes;

std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  EXPECT_EQ(::pclose(p), 0) << cmd;
  return out;
}

std::vector<std::string> split(const std::string& s, const std::string& by) {
  std::vector<std::string> out;
  size_t from = 0;
  for (;;) {
    const size_t at = s.find(by, from);
    out.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return out;
    from = at + by.size();
  }
}

std::string trim(std::string s) {
  s.erase(0, s.find_first_not_of(' '));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// The pages of a printed report, each a list of rows (CR LF between rows,
// FF CR after each page).
std::vector<std::vector<std::string>> pages_of(const std::string& prn) {
  std::vector<std::vector<std::string>> pages;
  for (const std::string& page : split(prn, "\f\r")) {
    if (page.empty()) continue;
    pages.push_back(split(page, "\r\n"));
  }
  return pages;
}

class ToolReportsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/claimwright-tool-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    data::PosixFileSystem fs;
    data::DataLocation location(fs, dir_);
    FixedClock clock(Date{2026, 12, 22});
    data::WorkAreas areas(location, clock);
    ASSERT_TRUE(data::ensure_master_tables(areas).ok());
    ASSERT_TRUE(areas.use("ES_IDENT", "Es_estx").ok());
    data::Table& reg = *areas.current();
    ASSERT_TRUE(reg.append_blank().ok());
    ASSERT_TRUE(reg.replace("EST_NO", "00123").ok());
    ASSERT_TRUE(reg.replace("DESCRIPT", "HAIL DAMAGE").ok());
    ASSERT_TRUE(reg.replace("OVERHEAD", 7.5).ok());
    ASSERT_TRUE(reg.replace("PROFIT", 4.25).ok());
    ASSERT_TRUE(reg.replace("DEDUCT", 500.0).ok());
    ASSERT_TRUE(areas.close_all().ok());
    ASSERT_TRUE(data::create_estimate_files(areas, "00123").ok());
    ASSERT_TRUE(areas.use("00123", "00123").ok());
    // 31 phases of three lines with awkward cents: more than page 1 holds,
    // so both reports run onto further pages.
    std::vector<cw::testing::TestLine> rows;
    for (int phase = 1; phase <= 31; ++phase) {
      for (int k = 0; k < 3; ++k) {
        // A description of the whole 24 characters and a unit of all 3:
        // the detail report's overlapping placings then strike real
        // characters twice.
        rows.push_back({.phase = (phase < 10 ? "0" : "") + std::to_string(phase),
                        .phasedesc = phase == 5 ? "ROOM 5 LIVING AND HALLWY" : "ROOM " + std::to_string(phase),
                        .costcode = "C" + std::to_string(k),
                        .descript = "WORK",
                        .qty = 0.33 + phase * 1.17 + k,
                        .unit = k == 2 ? "SQY" : "SF",
                        .unitcost = 1.01 + k * 2.455,
                        .deprec = static_cast<double>((phase * 7 + k) % 35)});
      }
    }
    ASSERT_TRUE(cw::testing::append_lines(*areas.current(), rows).ok());
    ASSERT_TRUE(areas.close_all().ok());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void wait_for_bar() {
    ASSERT_TRUE(app_->wait_until([&] {
      return app_->row_text(24).find("Enter master data") != std::string::npos ||
             app_->row_text(24).find("Print reports") != std::string::npos;
    })) << app_->screen_text();
  }

  // Reports, entry `down` steps below the first, of estimate 00123 to the
  // text file `name`.
  void print_to_file(int down, const std::string& name) {
    app_->send(Key::kEnter);
    ASSERT_TRUE(app_->wait_for_row_text(2, "a. Estimate summary")) << app_->screen_text();
    for (int i = 0; i < down; ++i) app_->send(Key::kDown);
    app_->send(Key::kEnter);
    ASSERT_TRUE(app_->wait_for_text("00123    HAIL DAMAGE")) << app_->screen_text();
    app_->send(Key::kEnter);
    ASSERT_TRUE(app_->wait_for_text("Enter Choice:")) << app_->screen_text();
    app_->send("2");
    ASSERT_TRUE(app_->wait_for_text("Filename:")) << app_->screen_text();
    app_->send(name + "\r");
    wait_for_bar();
  }

  // The program's first start in the folder: title, date, setup, then the
  // two reports, and Quit.
  void print_reports() {
    PtyOptions options;
    options.working_dir = dir_;
    app_ = std::make_unique<PtyProcess>(kProgram, options);
    ASSERT_TRUE(first_start(*app_, {.date_keys = "122226",
                                    .company = "ACME ADJUSTERS",
                                    .second_line = "MAIN OFFICE",
                                    .print_cost_codes = true}));
    app_->send(Key::kRight);
    app_->send(Key::kRight);
    ASSERT_TRUE(app_->wait_for_row_text(24, "Print reports")) << app_->screen_text();
    print_to_file(0, "sum");
    print_to_file(1, "det");
    app_->send(Key::kEnd);
    ASSERT_TRUE(app_->wait_for_row_text(24, "Quit Claimwright Program")) << app_->screen_text();
    app_->send(Key::kEnter);
    auto status = app_->wait_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, 0);
  }

  std::string dir_;
  std::unique_ptr<PtyProcess> app_;
};

// "label|replacement|depreciation|acv" for each phase row of the printed
// summary, then one "label|amount" per figure below the phase rows.
std::string printed_figures(const std::string& prn) {
  std::string out;
  auto amount = [](const std::string& row, size_t col) { return row.size() >= col + 10 ? trim(row.substr(col, 10)) : ""; };
  const char* figures[][2] = {{"Contractor's Overhead", "overhead"},
                              {"Contractor's Profit", "profit"},
                              {"   Subtotal ........", "subtotal"},
                              {"Less deductible", "deductible"},
                              {"   Net Estimate Total", "net"}};
  for (const auto& page : pages_of(prn)) {
    for (const std::string& row : page) {
      if (row.size() == 80 && row.substr(2, 5) == "ROOM ") {
        out += trim(row.substr(2, 24)) + "|" + amount(row, 36) + "|" + amount(row, 53) + "|" + amount(row, 70) + "\n";
      } else if (row.size() >= 35 && row.substr(20, 15) == "   Subtotal ...") {
        if (row.substr(20, 20) == "   Subtotal ........") {
          out += "subtotal|" + amount(row, 70) + "\n";
        } else {
          out += "total|" + amount(row, 36) + "|" + amount(row, 53) + "|" + amount(row, 70) + "\n";
        }
      } else {
        for (const auto& f : figures)
          if (row.size() > 20 && row.substr(20, std::string(f[0]).size()) == f[0] && std::string(f[1]) != "subtotal")
            out += std::string(f[1]) + "|" + amount(row, 70) + "\n";
      }
    }
  }
  return out;
}

TEST_F(ToolReportsE2E, ExportCarriesThePrintedFiguresAndThePdfHoldsThePrintedRows) {
  print_reports();
  const std::string summary = file_bytes(dir_ + "/SUM.PRN");
  const std::string detail = file_bytes(dir_ + "/DET.PRN");
  ASSERT_FALSE(summary.empty());
  ASSERT_FALSE(detail.empty());

  // The same figures from the export, as Python's json module reads them.
  run("cd " + dir_ + " && " + kTool + " export 00123 --format json -o e.json");
  std::ofstream(dir_ + "/digest.py")
      << "import json\n"
         "d = json.load(open('e.json'))\n"
         "for p in d['phases']:\n"
         "    print('%s|%.2f|%.2f|%.2f' % (p['phasedesc'], p['replacement'], p['depreciation'], p['acv']))\n"
         "s = d['summary']\n"
         "print('total|%.2f|%.2f|%.2f' % (s['replacement'], s['depreciation'], s['acv']))\n"
         "for k in ('overhead', 'profit', 'subtotal', 'deductible', 'net'):\n"
         "    print('%s|%.2f' % (k, s[k]))\n";
  const std::string exported = run("cd " + dir_ + " && /usr/bin/python3 digest.py");
  EXPECT_EQ(std::count(exported.begin(), exported.end(), '\n'), 31 + 6);
  EXPECT_EQ(printed_figures(summary), exported);

  // And from the workbook's Totals sheet, as openpyxl reads its number cells.
  run("cd " + dir_ + " && " + kTool + " export 00123 --format xlsx -o e.xlsx");
  std::ofstream(dir_ + "/digest_xlsx.py")
      << "import openpyxl\n"
         "names = {'Overhead %': 'overhead', 'Profit %': 'profit', 'Subtotal': 'subtotal',\n"
         "         'Deductible': 'deductible', 'Net estimate total': 'net'}\n"
         "for r in openpyxl.load_workbook('e.xlsx')['Totals'].iter_rows(min_row=2):\n"
         "    label = r[1].value\n"
         "    if label is None: continue\n"
         "    assert all(c.data_type == 'n' and c.number_format == '0.00' for c in r[2:] if c.value is not None)\n"
         "    if label in names:\n"
         "        print('%s|%.2f' % (names[label], r[4].value))\n"
         "    else:\n"
         "        print('%s|%.2f|%.2f|%.2f' % ('total' if label == 'Total' else label, r[2].value, r[3].value, r[4].value))\n";
  EXPECT_EQ(printed_figures(summary), run("cd " + dir_ + " && /usr/bin/python3 digest_xlsx.py"));

  // Each report as a PDF: a page per form feed, the rows as printed.
  for (const std::string name : {"SUM", "DET"}) {
    const std::string prn = file_bytes(dir_ + "/" + name + ".PRN");
    run("cd " + dir_ + " && " + kTool + " pdf " + name + ".PRN");
    const auto pages = pages_of(prn);
    size_t overprinted = 0;
    for (const auto& page : pages)
      for (const auto& row : page) overprinted += row.find('\r') != std::string::npos;
    if (name == "DET") {
      EXPECT_GT(overprinted, 30u) << "the detail report prints over its unit and phase rows";
    }
    size_t collisions = 0;
    const size_t form_feeds = static_cast<size_t>(std::count(prn.begin(), prn.end(), '\f'));
    ASSERT_GE(form_feeds, 2u) << name;
    EXPECT_EQ(pages.size(), form_feeds);
    const std::string info = run("pdfinfo " + dir_ + "/" + name + ".pdf");
    EXPECT_NE(info.find("Pages:           " + std::to_string(form_feeds) + "\n"), std::string::npos) << info;
    for (size_t p = 0; p < pages.size(); ++p) {
      const std::string text = run("pdftotext -layout -fixed " + std::to_string(612.0 / 88) + " -f " +
                                   std::to_string(p + 1) + " -l " + std::to_string(p + 1) + " " + dir_ + "/" +
                                   name + ".pdf -");
      std::vector<std::string> shown;
      for (std::string row : split(text, "\n")) {
        row.erase(row.find_last_not_of(" \f") + 1);
        if (!row.empty()) shown.push_back(row.substr(4));  // the four-column margin
      }
      // The printed rows: a row with a carriage return inside is printed
      // over itself, each pass filling the columns the ones before left
      // blank. Where a pass strikes a column that already holds a
      // character, the paper shows both, and so does the PDF: text
      // extraction cannot give such a row back as one line, so those rows
      // are only checked to show both strikes.
      std::vector<std::string> printed;
      std::string struck_page;
      for (const std::string& row : pages[p]) {
        std::string paper;
        bool struck = false;
        for (const std::string& pass : split(row, "\r")) {
          if (paper.size() < pass.size()) paper.resize(pass.size(), ' ');
          for (size_t c = 0; c < pass.size(); ++c) {
            if (pass[c] == ' ') continue;
            struck = struck || paper[c] != ' ';
            paper[c] = pass[c];
          }
        }
        if (struck) {
          ++collisions;
          struck_page += row;
          continue;
        }
        paper.erase(paper.find_last_not_of(' ') + 1);
        if (!paper.empty()) printed.push_back(paper);
      }
      // The one row struck over itself in this fixture is the heading of
      // phase 5, whose description runs into the measurements; its two
      // strikes are in the PDF's text.
      std::vector<std::string> unstruck;
      size_t strikes_seen = 0;
      for (const auto& r : shown) {
        if (!struck_page.empty() && (r.find("LIVING AND") != std::string::npos || r.find("HALLWY") != std::string::npos)) {
          ++strikes_seen;
        } else {
          unstruck.push_back(r);
        }
      }
      EXPECT_EQ(strikes_seen > 0, !struck_page.empty()) << name << " page " << p + 1;
      shown = unstruck;
      EXPECT_EQ(shown, printed) << name << " page " << p + 1;
    }
    if (name == "DET") {
      EXPECT_GT(collisions, 0u) << "the long phase description is struck over";
    }
  }
}

}  // namespace
}  // namespace cw::e2e
