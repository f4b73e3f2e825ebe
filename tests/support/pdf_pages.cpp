/*
 * Writes PDF bytes to a fresh temporary folder, runs pdfinfo and then pdftotext on them through
 * the shell, and parses the files the two programs leave there. The text step runs only after
 * pdfinfo has succeeded, and the folder is removed on either path. non_blank_rows brings a printed
 * report to the same shape, so that the two results can be compared page by page and row by row.
 */
#include "tests/support/pdf_pages.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/file_bytes.h"

namespace cw::testing {

namespace {

std::string strip_right(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
  return s;
}

int run(const std::string& line) {
  const int raw = std::system(line.c_str());
  // A shell that was killed or could not be started gives -1, so the callers' test against 0
  // counts it as a failure too.
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

}  // namespace

PdfPages read_pdf(const std::string& pdf_bytes, double pitch) {
  PdfPages out;
  std::string dir = (std::filesystem::temp_directory_path() / "cw-pdf-read-XXXXXX").string();
  if (::mkdtemp(dir.data()) == nullptr) {
    out.error = "mkdtemp failed";
    return out;
  }
  const std::string pdf = dir + "/doc.pdf";
  // The unnamed stream is destroyed at the end of this statement, which closes the file before
  // pdfinfo opens it.
  std::ofstream(pdf, std::ios::binary) << pdf_bytes;
  if (run("pdfinfo '" + pdf + "' >'" + dir + "/info' 2>&1") != 0) {
    out.error = "pdfinfo: " + file_bytes(dir + "/info");
  } else {
    std::istringstream info(file_bytes(dir + "/info"));
    for (std::string line; std::getline(info, line);) {
      if (line.rfind("Pages:", 0) == 0) out.page_count = std::stoi(line.substr(6));
      if (line.rfind("Page size:", 0) == 0) out.page_size = line.substr(line.find_first_not_of(' ', 10));
    }
    char p[32];
    std::snprintf(p, sizeof p, "%.6f", pitch);
    if (run(std::string("pdftotext -layout -fixed ") + p + " '" + pdf + "' '" + dir + "/text' 2>'" + dir +
            "/err'") != 0) {
      out.error = "pdftotext: " + file_bytes(dir + "/err");
    } else {
      // Each page ends with a form feed.
      std::vector<std::string> rows;
      std::istringstream text(file_bytes(dir + "/text"));
      for (std::string line; std::getline(text, line);) {
        // Lines are split at LF, so a form feed can stand in front of the next page's first row:
        // "a\fb" ends a page with "a" and leaves "b" for the page after it.
        for (size_t ff; (ff = line.find('\f')) != std::string::npos;) {
          const std::string before = strip_right(line.substr(0, ff));
          // The min keeps substr from throwing on a row shorter than the margin.
          if (!before.empty()) rows.push_back(before.substr(std::min<size_t>(4, before.size())));
          out.pages.push_back(rows);
          rows.clear();
          line.erase(0, ff + 1);
        }
        line = strip_right(line);
        if (line.empty()) continue;
        // The row is still kept, less its first four characters; a later breach replaces this
        // message.
        if (line.compare(0, 4, "    ") != 0) out.error = "text inside the left margin: " + line;
        rows.push_back(line.substr(std::min<size_t>(4, line.size())));
      }
      // Rows after the last form feed still make a page.
      if (!rows.empty()) out.pages.push_back(rows);
    }
  }
  std::error_code ec;
  // With an error code, a failed removal does not throw.
  std::filesystem::remove_all(dir, ec);
  return out;
}

std::vector<std::vector<std::string>> non_blank_rows(const PrintedPages& printed) {
  std::vector<std::vector<std::string>> out;
  for (int p = 1; p <= printed.page_count(); ++p) {
    std::vector<std::string> rows;
    for (int r = 0; r < printed.rows(p); ++r)
      if (std::string row = strip_right(printed.row(p, r)); !row.empty()) rows.push_back(row);
    out.push_back(rows);
  }
  return out;
}

}  // namespace cw::testing
