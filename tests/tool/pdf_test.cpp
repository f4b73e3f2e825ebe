// Reports as PDF: the printer byte stream read back into pages as a printer
// prints it, and the PDF read back by poppler's pdftotext and pdfinfo.
#include <gtest/gtest.h>

#include "tests/tool/tool_fixture.h"
#include "reports/pdf/pdf_render.h"
#include "reports/pdf/print_stream.h"

namespace cw::tool {
using reports::pdf::PrintedGlyph;
using reports::pdf::PrintedPage;
using reports::pdf::read_print_stream;
namespace {

using namespace fixture;

// "row:col:pass:char" for each printed glyph of each page, pages split by "|".
std::string layout_of(const std::string& bytes) {
  std::string out;
  for (const PrintedPage& p : read_print_stream(bytes)) {
    if (!out.empty()) out += "|";
    for (const PrintedGlyph& g : p.glyphs)
      out += std::to_string(g.row) + ":" + std::to_string(g.column) + ":" + std::to_string(g.pass) + ":" +
             static_cast<char>(g.byte) + " ";
  }
  return out;
}

TEST(PrintStream, RowsColumnsOverprintAndPages) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string layout;
  } cases[] = {
      {"rows start after CR LF, spaces only move", "\r\n  AB\r\nC", "1:2:0:A 1:3:0:B 2:0:0:C "},
      {"a single CR prints over the same row", "\r\nSF1\r  X", "1:0:0:S 1:1:0:F 1:2:0:1 1:2:1:X "},
      {"FF CR ends a page; the next starts at row 0", "\r\nA\f\r\r\nB\f\r", "1:0:0:A |1:0:0:B "},
      {"text after the last form feed is a page", "A\f\rB", "0:0:0:A |0:0:0:B "},
      {"a line feed keeps the column", "A\nB", "0:0:0:A 1:1:0:B "},
  };
  for (const Case& c : cases) EXPECT_EQ(layout_of(c.bytes), c.layout) << c.name;

  EXPECT_TRUE(read_print_stream("").empty());
  EXPECT_EQ(read_print_stream("\r\n\r\n").size(), 0u) << "nothing printed, no page";
  EXPECT_EQ(read_print_stream("\f\r\f\r").size(), 2u) << "each form feed ejects a sheet, blank or not";
  const auto pages = read_print_stream("\r\n\r\n" + std::string(79, ' ') + "Z\f\r");
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].rows, 3);
  EXPECT_EQ(pages[0].columns, 80);

  // Read in pieces of one byte, the pages are the same as read whole.
  const std::string stream = "\r\nAB\rXY\f\r\r\n\r\n  C";
  std::string piecewise;
  reports::pdf::PrintStreamReader reader([&](const PrintedPage& p) {
    for (const PrintedGlyph& g : p.glyphs) piecewise += std::to_string(g.pass) + static_cast<char>(g.byte);
    piecewise += "|";
  });
  for (char c : stream) ASSERT_TRUE(reader.feed(std::string_view(&c, 1)));
  ASSERT_TRUE(reader.finish());
  EXPECT_EQ(piecewise, "0A0B1X1Y|0C|");

  // A page no sheet holds is refused rather than held whole.
  reports::pdf::PrintStreamReader tall([](const PrintedPage&) {});
  EXPECT_FALSE(tall.feed("A\f\r" + std::string(1000, '\n')));
  EXPECT_EQ(tall.error(), "page 2 is longer than 1000 rows: not a printed report");
  reports::pdf::PrintStreamReader wide([](const PrintedPage&) {});
  EXPECT_TRUE(wide.feed(std::string(1000, 'W')));
  EXPECT_FALSE(wide.feed("W"));
  EXPECT_FALSE(wide.finish());
}

// A read or a write that fails part-way is told, and drawing stops there.
TEST(PdfRender, AFailedReadOrWriteIsToldAndStopsTheDrawing) {
  using reports::pdf::RenderResult;
  std::string report;
  for (int page = 0; page < 40; ++page) report += "\r\nPAGE " + std::to_string(page) + "\f\r";

  struct FailingSink final : reports::pdf::ByteSink {
    size_t room, taken = 0;
    int calls_after_failure = 0;
    explicit FailingSink(size_t r) : room(r) {}
    bool write(std::string_view bytes, std::string* error) override {
      if (taken >= room) {
        ++calls_after_failure;
        *error = "disk full";
        return false;
      }
      taken += bytes.size();
      return true;
    }
  } sink(2000);
  reports::pdf::StringSource source(report);
  const RenderResult written = reports::pdf::render_pdf(source, reports::pdf::Paper::kLetter, sink);
  EXPECT_EQ(written.outcome, RenderResult::Outcome::kFailed);
  EXPECT_EQ(written.message, "disk full");
  EXPECT_EQ(sink.calls_after_failure, 1) << "nothing more is written after the first failure";

  // A read that fails in the drawing pass, after the measuring one went well.
  struct SecondPassFails final : reports::pdf::ByteSource {
    int pass = 0;
    bool sent = false;
    bool rewind(std::string*) override {
      ++pass;
      sent = false;
      return true;
    }
    bool read(std::string* chunk, std::string* error) override {
      if (pass == 2 && !sent) {
        *error = "input/output error";
        return false;
      }
      chunk->assign(sent ? "" : "\r\nA\f\r");
      sent = true;
      return true;
    }
  } failing_read;
  reports::pdf::StringSink out;
  const RenderResult read = reports::pdf::render_pdf(failing_read, reports::pdf::Paper::kLetter, out);
  EXPECT_EQ(read.outcome, RenderResult::Outcome::kFailed);
  EXPECT_EQ(read.message, "input/output error");

  reports::pdf::StringSource blank("\r\n\r\n");
  EXPECT_EQ(reports::pdf::render_pdf(blank, reports::pdf::Paper::kLetter, out).outcome,
            RenderResult::Outcome::kNoPages);
}

// The stream the program writes for text placed at (row, column) on pages.
struct StreamWriter {
  std::string bytes;
  int row = 0, col = 0;
  void at(int r, int c, const std::string& text) {
    while (row < r) bytes += "\r\n", ++row, col = 0;
    if (c < col) bytes += "\r", col = 0;
    while (col < c) bytes += ' ', ++col;
    bytes += text;
    col += static_cast<int>(text.size());
  }
  void eject() {
    bytes += "\f\r";
    row = col = 0;
  }
};

std::string rstrip(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
  return s;
}

// The non-blank rows of a page as text, trailing blanks and the left
// margin of four columns dropped.
std::vector<std::string> rows_of(const std::string& text) {
  std::vector<std::string> out;
  for (auto& l : lines_of(text)) {
    l = rstrip(l);
    if (l.empty() || l == "\f") continue;
    EXPECT_EQ(l.substr(0, 4), "    ") << l;
    out.push_back(l.substr(4));
  }
  return out;
}

// The text of one page as poppler extracts fixed-pitch text: every
// `pitch` points from the edge of the sheet is a column.
std::string page_text(const std::string& dir, const std::string& pdf, int page, double pitch) {
  Outcome text = run_command(dir, {"pdftotext", "-layout", "-fixed", std::to_string(pitch), "-f",
                                   std::to_string(page), "-l", std::to_string(page), pdf, "-"});
  EXPECT_EQ(text.status, 0) << text.err;
  return text.out;
}

TEST(PdfCommand, TextAndPageCountMatchTheReport) {
  TempDir dir;
  // Two pages laid out like a report: header rows, amounts in columns, a
  // full 80-column rule, and a code-page-437 character from a table.
  StreamWriter w;
  std::vector<std::vector<std::string>> expected(2);
  for (int page = 1; page <= 2; ++page) {
    auto& rows = expected[page - 1];
    w.at(1, 2, "ACME ADJUSTERS");
    w.at(1, 69, "CLAIMWRIGHT");
    rows.push_back("  ACME ADJUSTERS" + std::string(69 - 16, ' ') + "CLAIMWRIGHT");
    w.at(2, 62, "Page");
    w.at(2, 67, std::to_string(page));
    rows.push_back(std::string(62, ' ') + "Page " + std::to_string(page));
    w.at(4, 0, std::string(80, '-'));
    rows.push_back(std::string(80, '-'));
    w.at(5, 2, "CAF\x90 KITCHEN");  // 0x90 is E with acute in code page 437
    w.at(5, 36, "    133.50");
    w.at(5, 70, "    130.15");
    rows.push_back("  CAF\u00c9 KITCHEN" + std::string(36 - 14, ' ') + "    133.50" + std::string(70 - 46, ' ') +
                   "    130.15");
    w.at(63, 20, "Net Estimate Total");
    rows.push_back(std::string(20, ' ') + "Net Estimate Total");
    w.eject();
  }
  std::ofstream(dir.path() + "/SUMMARY.PRN", std::ios::binary) << w.bytes;

  for (const bool a4 : {false, true}) {
    std::vector<std::string> args{"pdf", "SUMMARY.PRN"};
    if (a4) args.push_back("--a4");
    Outcome r = run_tool(dir.path(), args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    Outcome info = run_command(dir.path(), {"pdfinfo", "SUMMARY.pdf"});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("Pages:           2"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find(a4 ? "595.276 x 841.89 pts (A4)" : "612 x 792 pts (letter)"), std::string::npos)
        << info.out;
    // 80 columns and two margins of four across the sheet.
    const double pitch = (a4 ? 595.276 : 612.0) / 88;
    for (int page = 1; page <= 2; ++page)
      EXPECT_EQ(rows_of(page_text(dir.path(), "SUMMARY.pdf", page, pitch)), expected[page - 1])
          << "page " << page << (a4 ? " A4" : " Letter");
  }
  Outcome fonts = run_command(dir.path(), {"pdffonts", "SUMMARY.pdf"});
  EXPECT_NE(fonts.out.find("DejaVuSansMono"), std::string::npos) << fonts.out;
}

TEST(PdfCommand, APageLongerOrWiderThanTheSheetKeepsAllItsText) {
  TempDir dir;
  // 90 rows, the last 100 columns wide: the pitch narrows for the whole
  // document so that nothing falls off the sheet.
  StreamWriter w;
  for (int row = 0; row < 89; ++row) w.at(row, 0, "ROW " + std::to_string(row));
  std::string wide;
  for (int i = 0; i < 10; ++i) wide += "WIDE" + std::to_string(i) + "    .";
  w.at(89, 0, wide);
  w.eject();
  std::ofstream(dir.path() + "/long.prn", std::ios::binary) << w.bytes;
  Outcome r = run_tool(dir.path(), {"pdf", "long.prn"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = rows_of(page_text(dir.path(), "long.pdf", 1, 612.0 / 108));
  ASSERT_EQ(rows.size(), 90u);
  EXPECT_EQ(rows[0], "ROW 0");
  EXPECT_EQ(rows[88], "ROW 88");
  EXPECT_EQ(rows[89], rstrip(wide));
}

TEST(PdfCommand, OutputNameAndErrors) {
  TempDir dir;
  std::ofstream(dir.path() + "/r.prn", std::ios::binary) << "\r\nHELLO\f\r";
  Outcome r = run_tool(dir.path(), {"pdf", "r.prn", "-o", "mail/out.pdf"});
  EXPECT_EQ(r.status, 1) << "a folder that is not there";
  EXPECT_NE(r.err.find("cannot write mail/out.pdf"), std::string::npos) << r.err;

  r = run_tool(dir.path(), {"pdf", "r.prn", "-o", "out.pdf"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(slurp(dir.path() + "/out.pdf").substr(0, 5), "%PDF-");

  std::ofstream(dir.path() + "/empty.prn", std::ios::binary) << "";
  r = run_tool(dir.path(), {"pdf", "empty.prn"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("holds nothing to print"), std::string::npos) << r.err;

  r = run_tool(dir.path(), {"pdf", "missing.prn"});
  EXPECT_EQ(r.status, 2) << "a file that is not there is a usage error";
  EXPECT_NE(r.err.find("missing.prn"), std::string::npos) << r.err;

  r = run_tool(dir.path(), {"pdf", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("--a4"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace cw::tool
