#include "tool/commands.h"
#include "tool/output_file.h"
#include "tool/print_stream.h"

namespace cw::tool {

namespace {

// REPORT.PRN -> REPORT.pdf (any case of the extension); another name gets
// .pdf added.
std::string pdf_name_for(const std::string& report) {
  const size_t slash = report.find_last_of('/');
  const size_t dot = report.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) return report.substr(0, dot) + ".pdf";
  return report + ".pdf";
}

}  // namespace

int pdf_command(const PdfOptions& options, std::ostream& err) {
  std::string bytes;
  data::Status st = read_input(options.report, &bytes);
  if (!st.ok()) {
    err << "claimwright-tool: cannot read " << options.report << ": " << st.message() << "\n";
    return kExitFailed;
  }
  const std::vector<PrintedPage> pages = read_print_stream(bytes);
  if (pages.empty()) {
    err << "claimwright-tool: " << options.report << " holds nothing to print\n";
    return kExitFailed;
  }
  std::string pdf;
  st = render_pdf(pages, options.paper, &pdf);
  if (!st.ok()) {
    err << "claimwright-tool: " << st.message() << "\n";
    return kExitFailed;
  }
  const std::string output = options.output.empty() ? pdf_name_for(options.report) : options.output;
  if (output == options.report) {
    err << "claimwright-tool: the PDF would replace the report itself; give another name with -o\n";
    return kExitFailed;
  }
  st = write_output(output, pdf);
  if (!st.ok()) {
    err << "claimwright-tool: cannot write " << output << ": " << st.message() << "\n";
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace cw::tool
