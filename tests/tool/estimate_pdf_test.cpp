// claimwright-tool estimate-pdf: the document read back by poppler
// (pdftotext -layout, pdfinfo, pdffonts), its figures compared with the
// export of the same estimate (read by Python's csv module), which carries
// the printed reports' figures.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <map>
#include <regex>

#include "data/mem_file.h"
#include "tests/tool/tool_fixture.h"

namespace cw::tool {
namespace {

using namespace fixture;

struct FullLine {
  std::string phase, phasedesc, costcode, trade, descript;
  double qty = 0;
  std::string unit;
  double unitcost = 0, deprec = 0;
  std::string notes;
  double length = 0, width = 0, height = 0;
};

struct Estimate {
  std::string number = "E77";
  double overhead = 8, profit = 5, deduct = 100;
  std::vector<FullLine> lines;
};

// The settings (company lines), the trades, a register record with the
// whole identification, and the estimate's lines.
void make_estimate(DataFolder& folder, const Estimate& e) {
  data::MemVariables vars;
  ASSERT_TRUE(vars.set("X_HARD", true).ok());
  ASSERT_TRUE(vars.set("X_COMP", fit_text("ACME ADJUSTERS", 32)).ok());
  ASSERT_TRUE(vars.set("X_LINE", fit_text("MAIN OFFICE, SPRINGFIELD", 32)).ok());
  ASSERT_TRUE(vars.set("X_CODE", false).ok());
  ASSERT_TRUE(
      data::save_mem_file(folder.areas().location(), data::FileRef{data::Drive::kA, "OWNER.MEM"}, vars, "X_*").ok());
  data::WorkAreas& areas = folder.areas();
  auto ok = [](const data::Status& st) { ASSERT_TRUE(st.ok()) << st.message(); };
  ok(areas.use("ES_TRADE", "Es_tradx"));
  for (const auto& [code, name] : std::vector<std::pair<std::string, std::string>>{
           {"DR", "DRYWALL"}, {"PT", "PAINTING"}, {"FC", "FLOOR COVERING"}}) {
    ok(areas.current()->append_blank());
    ok(areas.current()->replace("TRADE", code));
    ok(areas.current()->replace("TRDESC", name));
  }
  ok(areas.close_all());
  ok(areas.use("ES_IDENT", "Es_estx"));
  data::Table& reg = *areas.current();
  ok(reg.append_blank());
  const std::pair<const char*, const char*> texts[] = {
      {"EST_NO", e.number.c_str()},     {"DESCRIPT", "WATER DAMAGE FROM BURST PIPE"},
      {"ADJUSTER", "PAT ADJUSTER"},     {"CLAIMREP", "CHRIS REPRESENTATIVE OF THE MUTUAL COMPANY"},
      {"JOBADDRES", "1418 MAPLE AVE"},  {"POLICY", "HO-4471-22"},
      {"CLAIMNO", "C-90817"},           {"LOSSCODE", "WTR"},
      {"OFFCODE", "SPR"},               {"INSDNAME", "JORDAN AVERY"},
      {"INSDPHONE", "(217)555-0142"},   {"INSDADDRES", "1418 MAPLE AVENUE, SPRINGFIELD IL 62704"},
      {"INSCOMP", "MUTUAL HOME INSURANCE"}, {"INSPHONE", "(800)555-0100"},
      {"INSADDRES", "PO BOX 400, BLOOMINGTON IL 61702"}, {"LENDER", "FIRST STATE BANK"},
      {"REMARKS", "INSURED PRESENT AT INSPECTION"}};
  for (const auto& [field, value] : texts) ok(reg.replace(field, value));
  ok(reg.replace("INSDATE", Date{2026, 11, 3}));
  ok(reg.replace("LOSSDATE", Date{2026, 10, 28}));
  ok(reg.replace("OVERHEAD", e.overhead));
  ok(reg.replace("PROFIT", e.profit));
  ok(reg.replace("DEDUCT", e.deduct));
  ok(areas.close_all());
  ok(data::create_estimate_files(areas, e.number));
  ok(areas.use(e.number, e.number));
  data::Table& t = *areas.current();
  for (const FullLine& l : e.lines) {
    ok(t.append_blank());
    ok(t.replace("PHASE", l.phase));
    ok(t.replace("PHASEDESC", l.phasedesc));
    ok(t.replace("COSTCODE", l.costcode));
    ok(t.replace("TRADE", l.trade));
    ok(t.replace("DESCRIPT", l.descript));
    ok(t.replace("QTY", l.qty));
    ok(t.replace("UNIT", l.unit));
    ok(t.replace("UNITCOST", l.unitcost));
    ok(t.replace("DEPREC", l.deprec));
    ok(t.replace("NOTES", l.notes));
    ok(t.replace("LENGTH", l.length));
    ok(t.replace("WIDTH", l.width));
    ok(t.replace("HEIGHT", l.height));
  }
  ok(areas.close_all());
}

// The worked example: one phase of two lines, 10 at 3.35 less 10 % and 1 at
// 100.00; 8 % overhead, 5 % profit, a deductible of 100.00.
Estimate worked_example() {
  Estimate e;
  e.lines = {{"01", "KITCHEN", "1001", "DR", "HANG DRYWALL", 10, "SF", 3.35, 10, "BEHIND THE SINK", 12, 10, 8},
             {"01", "KITCHEN", "1002", "PT", "PAINT WALLS", 1, "EA", 100, 0, "", 12, 10, 8}};
  return e;
}

// `count` lines in phases of 1 to 23 lines; every line's description is
// its own, one line in three has notes.
Estimate many_lines(int count) {
  Estimate e;
  e.number = "BIG" + std::to_string(count);
  const char* trades[] = {"DR", "PT", "FC", "XX"};  // XX is not in the trade table
  int phase = 0, left_in_phase = 0;
  for (int i = 0; i < count; ++i) {
    if (left_in_phase == 0) left_in_phase = (++phase * 7) % 23 + 1;
    --left_in_phase;
    char code[12], phase_code[12];
    std::snprintf(code, sizeof code, "%04d", i % 10000);
    std::snprintf(phase_code, sizeof phase_code, "%02d", phase % 100);
    FullLine l{phase_code, "ROOM " + std::to_string(phase), code, trades[i % 4],
               "ITEM L" + std::to_string(i) + (i % 2 ? " REPLACE BASEBOARD AND SEAL" : ""),
               0.33 + (i % 97) * 1.17, i % 2 ? "LF" : "SF", 1.01 + (i % 13) * 2.455, static_cast<double>(i % 35),
               i % 3 ? "" : "NOTE N" + std::to_string(i) + " MATCH EXISTING TEXTURE",
               static_cast<double>(phase % 9), 10.5, phase % 4 ? 8.0 : 0.0};
    e.lines.push_back(l);
  }
  return e;
}

// The export of the estimate as rows of fields: "line", then the line's
// cost code, trade, description, notes, quantity, unit, unit cost, rate and
// the three amounts; "phase" with phase, description and amounts; the
// summary's figures by name.
struct Exported {
  struct Line {
    std::string code, trade, descript, notes, qty, unit, unitcost, deprec, repl, dep, acv;
  };
  struct Phase {
    std::string phase, phasedesc, repl, dep, acv;
  };
  std::vector<Line> lines;
  std::vector<Phase> phases;
  std::map<std::string, std::vector<std::string>> figures;  // total: three amounts; the others: one
};

Exported exported(const DataFolder& folder, const std::string& number) {
  Outcome r = run_tool(folder.path(), {"export", number, "-o", "e.csv"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string out = python(folder.path(), R"(import csv, sys
for r in csv.DictReader(open(sys.argv[1], newline='', encoding='utf-8-sig')):
    k = r['record']
    if k == 'line':
        f = [r[n] for n in ('costcode', 'trade', 'descript', 'notes', 'qty', 'unit', 'unitcost', 'deprec')]
    elif k == 'phase':
        f = [r['phase'], r['phasedesc']]
    elif k == 'identification':
        continue
    else:
        f = []
    print('|'.join([k] + f + [r['replacement'], r['depreciation'], r['acv']]))
)",
                                 {"e.csv"});
  Exported e;
  for (const std::string& row : lines_of(out)) {
    std::vector<std::string> f;
    std::stringstream ss(row);
    std::string part;
    while (std::getline(ss, part, '|')) f.push_back(part);
    while (f.size() < 4) f.push_back("");
    if (f[0] == "line") {
      e.lines.push_back({f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11]});
    } else if (f[0] == "phase") {
      e.phases.push_back({f[1], f[2], f[3], f[4], f[5]});
    } else if (f[0] == "total") {
      e.figures["total"] = {f[1], f[2], f[3]};
    } else {
      e.figures[f[0]] = {f[3]};
    }
  }
  return e;
}

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  std::string w;
  while (ss >> w) out.push_back(w);
  return out;
}

// The document's text as pdftotext -layout gives it, page by page.
struct DocumentText {
  std::vector<std::string> pages;
  std::vector<std::string> words;  // of the whole document, in reading order

  // Whether `seq` stands from word `start` on: each of its words after the
  // one before, with at most `gap` other words in between (the figures and
  // columns a wrapped description or notes run past).
  bool at(size_t start, const std::vector<std::string>& seq, size_t gap) const {
    if (start >= words.size() || words[start] != seq[0]) return false;
    size_t pos = start;
    for (size_t k = 1; k < seq.size(); ++k) {
      size_t next = pos + 1;
      while (next < words.size() && next <= pos + 1 + gap && words[next] != seq[k]) ++next;
      if (next >= words.size() || words[next] != seq[k]) return false;
      pos = next;
    }
    return true;
  }
  // The first word from `from` on where `seq` stands, or npos.
  size_t find(const std::vector<std::string>& seq, size_t from, size_t gap = 14) const {
    for (size_t start = from; start < words.size(); ++start)
      if (at(start, seq, gap)) return start;
    return std::string::npos;
  }
};

DocumentText document_text(const std::string& dir, const std::string& pdf) {
  Outcome r = run_command(dir, {"pdftotext", "-layout", pdf, "-"});
  EXPECT_EQ(r.status, 0) << r.err;
  DocumentText d;
  std::stringstream ss(r.out);
  std::string page;
  while (std::getline(ss, page, '\f'))
    if (!page.empty()) d.pages.push_back(page);
  d.words = words_of(r.out);
  return d;
}

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::string cents_text(long long cents) {
  return (cents < 0 ? "-" : "") + std::to_string(std::llabs(cents) / 100) + "." +
         (std::llabs(cents) % 100 < 10 ? "0" : "") + std::to_string(std::llabs(cents) % 100);
}
long long cents_of(const std::string& s) { return std::llround(std::stod(s) * 100); }

std::string today_mdy() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%m/%d/%y", &tm);
  return buf;
}

// Every line (cost code, trade, whole description, quantity, unit, unit
// cost, replacement, rate, depreciation, ACV, then its notes), phase total,
// trade total and summary figure of the export stands in the document, in
// order; every page has the running head, "Page X of Y" and the print date.
void expect_document_holds(const DataFolder& folder, const std::string& number, const std::string& pdf,
                           const std::string& what) {
  const Exported e = exported(folder, number);
  const DocumentText d = document_text(folder.path(), pdf);
  ASSERT_FALSE(e.lines.empty()) << what;
  size_t at = 0;
  for (const auto& l : e.lines) {
    // The row: code, trade, the description's first words, the figures;
    // the rest of a wrapped description below them, then the notes.
    const std::vector<std::string> texts = concat({{l.code, l.trade}, words_of(l.descript), words_of(l.notes)});
    const std::vector<std::string> figures = {l.code, l.trade, l.qty, l.unit, l.unitcost, l.repl, l.deprec + "%", l.dep, l.acv};
    size_t found = at;
    while (found < d.words.size() && !(d.at(found, texts, 10) && d.at(found, figures, 10))) ++found;
    ASSERT_LT(found, d.words.size()) << what << ": line " << l.code << " " << l.descript;
    at = found + 1;
  }
  at = 0;
  for (const auto& p : e.phases) {
    const size_t found = d.find(concat({{"Total", p.phase}, words_of(p.phasedesc), {p.repl, p.dep, p.acv}}), at, 0);
    ASSERT_NE(found, std::string::npos) << what << ": phase " << p.phase;
    at = found + 1;
  }
  // The recap: the export's lines added up per trade, in cents.
  std::map<std::string, std::array<long long, 3>> trades;
  for (const auto& l : e.lines) {
    auto& t = trades[l.trade];
    t[0] += cents_of(l.repl), t[1] += cents_of(l.dep), t[2] += cents_of(l.acv);
  }
  const std::map<std::string, std::string> names = {{"DR", "DRYWALL"}, {"PT", "PAINTING"}, {"FC", "FLOOR COVERING"}};
  const size_t recap = d.find({"Recap", "by", "Trade"}, at, 0);
  ASSERT_NE(recap, std::string::npos) << what;
  at = recap;
  std::array<long long, 3> all{};
  for (const auto& [code, t] : trades) {
    const auto name = names.count(code) ? words_of(names.at(code)) : std::vector<std::string>{};
    const size_t found =
        d.find(concat({{code}, name, {cents_text(t[0]), cents_text(t[1]), cents_text(t[2])}}), at, 0);
    ASSERT_NE(found, std::string::npos) << what << ": trade " << code;
    at = found + 1;
    for (int k = 0; k < 3; ++k) all[k] += t[k];
  }
  const auto& total = e.figures.at("total");
  EXPECT_EQ((std::vector<std::string>{cents_text(all[0]), cents_text(all[1]), cents_text(all[2])}), total)
      << what << ": the trades add up to the estimate";
  EXPECT_NE(d.find({"Total", total[0], total[1], total[2]}, at, 0), std::string::npos) << what;
  const std::vector<std::vector<std::string>> summary = {
      {"Totals", total[0], total[1], total[2]},
      {"Contractor's", "Overhead", "(8.00", "%)", e.figures.at("overhead")[0]},
      {"Contractor's", "Profit", "(5.00", "%)", e.figures.at("profit")[0]},
      {"Subtotal", e.figures.at("subtotal")[0]},
      {"Less", "Deductible", e.figures.at("deductible")[0]},
      {"Net", "Estimate", "Total", e.figures.at("net")[0]}};
  for (const auto& seq : summary) {
    const size_t found = d.find(seq, at, 0);
    ASSERT_NE(found, std::string::npos) << what << ": " << seq[0] << " " << seq[1];
    at = found + 1;
  }

  Outcome info = run_command(folder.path(), {"pdfinfo", pdf});
  const std::string pages = std::to_string(d.pages.size());
  EXPECT_NE(info.out.find("Pages:           " + pages + "\n"), std::string::npos) << what << info.out;
  EXPECT_NE(info.out.find("Author:          ACME ADJUSTERS\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Title:           Estimate " + number + " - JORDAN AVERY\n"), std::string::npos) << info.out;
  const std::string today = today_mdy();
  for (size_t p = 0; p < d.pages.size(); ++p) {
    const std::string& page = d.pages[p];
    const std::vector<std::string> head = words_of(page.substr(0, page.find('\n')));
    EXPECT_EQ(head, (std::vector<std::string>{"Estimate", number, "\u00b7", "JORDAN", "AVERY", "ACME", "ADJUSTERS"}))
        << what << " page " << p + 1;
    EXPECT_NE(page.find("Page " + std::to_string(p + 1) + " of " + pages), std::string::npos) << what << " page " << p + 1;
    EXPECT_NE(page.find("Printed " + today), std::string::npos) << what << " page " << p + 1;
  }
  Outcome fonts = run_command(folder.path(), {"pdffonts", pdf});
  const auto rows = lines_of(fonts.out);
  ASSERT_GT(rows.size(), 2u) << fonts.out;
  for (size_t i = 2; i < rows.size(); ++i) {
    EXPECT_NE(rows[i].find("DejaVuSans"), std::string::npos) << rows[i];
    EXPECT_NE(rows[i].find(" yes yes yes "), std::string::npos) << "embedded, subset, with Unicode: " << rows[i];
  }
}

TEST(EstimatePdf, HoldsEveryFigureOfTheExportOnEveryPage) {
  struct Case {
    const char* what;
    Estimate estimate;
    int min_pages;
  } cases[] = {{"2 lines", worked_example(), 1}, {"40 lines", many_lines(40), 2}, {"2000 lines", many_lines(2000), 30}};
  for (const Case& c : cases) {
    DataFolder folder;
    make_estimate(folder, c.estimate);
    Outcome r = run_tool(folder.path(), {"estimate-pdf", c.estimate.number});
    ASSERT_EQ(r.status, 0) << c.what << r.err;
    EXPECT_EQ(r.err, "");
    const std::string pdf = c.estimate.number + ".pdf";
    expect_document_holds(folder, c.estimate.number, pdf, c.what);
    EXPECT_GE(document_text(folder.path(), pdf).pages.size(), static_cast<size_t>(c.min_pages)) << c.what;
  }
}

TEST(EstimatePdf, WorkedExampleFirstPage) {
  DataFolder folder;
  make_estimate(folder, worked_example());
  ASSERT_EQ(run_tool(folder.path(), {"estimate-pdf", "e77", "-o", "doc.pdf"}).status, 0);
  const DocumentText d = document_text(folder.path(), "doc.pdf");
  ASSERT_EQ(d.pages.size(), 1u);
  // The company lines, the whole identification (the claim rep not cut to
  // 24 characters), the room and what the calculator makes of it.
  for (const std::vector<std::string>& seq : std::vector<std::vector<std::string>>{
           {"ACME", "ADJUSTERS"}, {"MAIN", "OFFICE,", "SPRINGFIELD"}, {"Estimate", "E77"},
           {"Insured", "Name", "JORDAN", "AVERY"}, {"Insurance", "Company", "MUTUAL", "HOME", "INSURANCE"},
           {"(217)555-0142"}, {"(800)555-0100"}, {"Policy", "#", "HO-4471-22"}, {"Claim", "No", "C-90817"},
           {"Loss", "Date", "10/28/26"}, {"Inspection", "Date", "11/03/26"}, {"Loss", "Code", "WTR"},
           {"Office", "Code", "SPR"}, {"Loss", "Location", "1418", "MAPLE", "AVE"},
           {"CHRIS", "REPRESENTATIVE", "OF", "THE", "MUTUAL", "COMPANY"}, {"Lender", "FIRST", "STATE", "BANK"},
           {"Remarks", "INSURED", "PRESENT", "AT", "INSPECTION"}, {"01", "KITCHEN"},
           {"Length", "12.00", "Width", "10.00", "Height", "8.00", "Floor", "120.00", "Walls", "352.00", "Walls",
            "and", "Ceiling", "472.00", "Perimeter", "44.00"},
           {"Total", "01", "KITCHEN", "133.50", "3.35", "130.15"},
           {"Contractor's", "Overhead", "(8.00", "%)", "10.41"}, {"Net", "Estimate", "Total", "47.07"}})
    EXPECT_NE(d.find(seq, 0, 4), std::string::npos) << seq[0] << " " << (seq.size() > 1 ? seq[1] : "");
}

TEST(EstimatePdf, NegativeNetAndTextsAtFullWidthOnA4) {
  // Descriptions of the whole 40 characters and notes of the whole 65, in
  // wide letters: they wrap inside their columns and lose nothing. A
  // deductible larger than the subtotal gives a negative net.
  Estimate e = worked_example();
  e.deduct = 200;
  e.lines[0].descript = "WWWWWW MMMMMMM WWWWWW MMMMMMM WWWWW MMMM";
  e.lines[0].notes = "WWWWWWWWW WWWWWWWWWWW WWWWWWWWWW WWWWWWWWWW WWWWWWWWWW WWWWWWWWWW";
  e.lines[1].descript = "ABCDEFGHIJKLM NOPQRSTUVWXYZ ABCDEFGHIJKL";
  ASSERT_EQ(e.lines[0].descript.size(), 40u);
  ASSERT_EQ(e.lines[0].notes.size(), 65u);
  DataFolder folder;
  make_estimate(folder, e);
  Outcome r = run_tool(folder.path(), {"estimate-pdf", "E77", "--a4", "-o", "a4.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  expect_document_holds(folder, "E77", "a4.pdf", "full width");
  Outcome info = run_command(folder.path(), {"pdfinfo", "a4.pdf"});
  EXPECT_NE(info.out.find("595.276 x 841.89 pts (A4)"), std::string::npos) << info.out;
  const DocumentText d = document_text(folder.path(), "a4.pdf");
  EXPECT_NE(d.find({"Net", "Estimate", "Total", "-52.93"}, 0, 0), std::string::npos);  // 147.07 - 200.00
  // Wrapped: no printed row holds the whole description or the whole notes.
  for (const std::string& whole : {e.lines[0].descript, e.lines[0].notes})
    EXPECT_EQ(d.pages[0].find(whole), std::string::npos) << whole;
}

// Rows of a page that start a phase (its code and "ROOM n") and rows that
// are lines (a four-digit cost code first).
TEST(EstimatePdf, HeadingsOnEveryPageAndNoPhaseHeadingEndsAPage) {
  DataFolder folder;
  const Estimate e = many_lines(2000);
  make_estimate(folder, e);
  ASSERT_EQ(run_tool(folder.path(), {"estimate-pdf", e.number}).status, 0);
  const DocumentText d = document_text(folder.path(), e.number + ".pdf");
  const std::regex heading(R"(^\s*\d\d +ROOM \d+\s*$)"), line(R"(^\s*\d{4}\s+(DR|PT|FC|XX)\s)"),
      headings(R"(^\s*Code\s+Trade\s+Description\s+Quantity\s+Unit\s+Unit Cost\s+Replacement\s+Rate\s+Depreciation\s+ACV\s*$)");
  int continued = 0;
  for (size_t p = 0; p < d.pages.size(); ++p) {
    bool line_seen = false, headings_seen = false, heading_open = false;
    for (const std::string& row : lines_of(d.pages[p])) {
      if (std::regex_search(row, headings)) headings_seen = true;
      if (std::regex_search(row, heading)) heading_open = true;
      if (std::regex_search(row, line)) {
        EXPECT_TRUE(headings_seen) << "page " << p + 1 << ": a line above the column headings: " << row;
        line_seen = true;
        heading_open = false;
      }
      continued += row.find("(continued)") != std::string::npos;
    }
    EXPECT_FALSE(heading_open) << "page " << p + 1 << " ends with a phase heading";
    if (p + 1 < d.pages.size()) {
      EXPECT_TRUE(line_seen) << "page " << p + 1;
    }
  }
  EXPECT_GT(continued, 0) << "some phase runs onto a next page";
}

TEST(EstimatePdf, Errors) {
  DataFolder folder;
  make_estimate(folder, worked_example());
  ASSERT_TRUE(data::create_estimate_files(folder.areas(), "EMPTY").ok());
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{"estimate-pdf", "00999"}, 1, "there is no estimate 00999"},
      {{"estimate-pdf", "EMPTY"}, 1, "estimate EMPTY has no lines"},
      {{"estimate-pdf", "../x"}, 1, ""},
      {{"estimate-pdf", "E77", "-o", "mail/out.pdf"}, 1, "mail/out.pdf"},
      {{"estimate-pdf"}, 2, "ESTNO"},
  };
  for (const Case& c : cases) {
    Outcome r = run_tool(folder.path(), c.args);
    EXPECT_EQ(r.status, c.status) << c.args.back() << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(folder.file("EMPTY.pdf"))) << "nothing is left of a failed document";

  // Lines without a register record: made as the reports print them, with
  // a word on standard error; to standard output with -o -.
  std::filesystem::copy_file(folder.file("E77.dbf"), folder.file("E78.dbf"));
  std::filesystem::copy_file(folder.file("E77.ntx"), folder.file("E78.ntx"));
  Outcome r = run_tool(folder.path(), {"estimate-pdf", "E78", "-o", "-"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, 5), "%PDF-");
  EXPECT_NE(r.err.find("estimate E78 has no record in the estimate register"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace cw::tool
