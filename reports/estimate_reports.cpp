#include "reports/estimate_reports.h"

#include <string>
#include <string_view>

#include "base/money.h"
#include "base/number_format.h"
#include "base/text.h"
#include "data/layouts.h"
#include "figures/estimate_figures.h"
#include "reports/page_header.h"
#include "reports/print_destination.h"
#include "ui/dialogs.h"

namespace cw::reports {

using figures::EstimateFigures;
using figures::LineStep;
using figures::PhaseRun;
using figures::SummaryFigures;

namespace {

constexpr int kLinesArea = 2;
constexpr int kRegisterArea = 5;

std::string amount(double value, int width, int decimals) { return str_number(value, width, decimals); }
std::string amount(Money value) { return str_number(value, 10); }

std::string trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Every exit of an estimate report leaves TOFILE false.
struct ToFileOff {
  ReportState& state;
  ~ToFileOff() { state.to_file = false; }
};

// The claim identification of the estimate (rows prow + 1 to prow + 15),
// from the register's current record; at the end of the register (no
// record for the estimate) every field reads blank.
void ident_block(PrintChannel& ch, const data::Table& reg, int prow) {
  ch.say(prow + 1, 28, "ESTIMATE NUMBER: " + trimmed(reg.text("EST_NO")));
  ch.say(prow + 2, 5, "  Inspection Date: " + reg.date("INSDATE").to_mdy());
  ch.say(prow + 2, 39, "Loss Date: " + reg.date("LOSSDATE").to_mdy());
  ch.say(prow + 2, 65, "Loss Code: " + reg.text("LOSSCODE"));
  ch.say(prow + 3, 3, " Adjuster: " + reg.text("ADJUSTER"));
  ch.say(prow + 4, 3, " Claim No: " + reg.text("CLAIMNO"));
  ch.say(prow + 4, 25, "Claim Rep: " + reg.text("CLAIMREP").substr(0, 24));
  ch.say(prow + 4, 63, "Office Code: " + reg.text("OFFCODE"));
  ch.say(prow + 5, 0, kDashes);
  ch.say(prow + 6, 5, " Work Description: " + reg.text("DESCRIPT"));
  ch.say(prow + 7, 5, "    Loss Location: " + reg.text("JOBADDRES"));
  ch.say(prow + 8, 5, "     Insured Name: " + reg.text("INSDNAME"));
  ch.say(prow + 9, 5, "         Policy #: " + reg.text("POLICY"));
  ch.say(prow + 9, 49, "    Phone: " + reg.text("INSDPHONE"));
  ch.say(prow + 10, 5, "  Insured Address: " + reg.text("INSDADDRES"));
  ch.say(prow + 11, 5, "Insurance Company: " + reg.text("INSCOMP"));
  ch.say(prow + 12, 5, "          Address: " + reg.text("INSADDRES"));
  ch.say(prow + 13, 5, "          Remarks: " + reg.text("REMARKS"));
  ch.say(prow + 15, 0, kDashes);
}

// The steps both estimate reports share, from the print options to the
// first page's identification block.
class EstimateReport {
 public:
  EstimateReport(ReportContext& r, const maint::CurrentEstimate& estimate, std::string_view title, const char* proc)
      : r_(r), estimate_(estimate), title_(title), proc_(proc), session_(r) {}
  ~EstimateReport() { (void)r_.env.data.close_all(); }

  // The print options, the check for lines, the wait box and the printer
  // check. False when the report ends here.
  bool start() {
    data::WorkAreas& areas = r_.env.data;
    option_ = print_options_dialog(r_);
    if (r_.env.console.last_key() == ui::key::kEsc) return false;

    std::string name;
    data::fatal_unless_ok(data::estimate_file_name(estimate_.number, &name), proc_);
    data::fatal_unless_ok(areas.select(kLinesArea), proc_);
    data::fatal_unless_ok(areas.use(name, name), proc_);
    data::fatal_unless_ok(figures::LineFields::of(lines().layout(), name, &fields_), proc_);
    data::fatal_unless_ok(lines().go_top(), proc_);
    if (lines().eof()) {
      const std::string& err = r_.env.colors.errcolor;
      ui::show_error(r_.env.console, "No records found!", ui::PopupColors::both(err));
      return false;
    }

    r_.channel.page = 1;
    ui::show_wait_box(r_.env.console, r_.env.waitbox);
    if (!session_.check_printer_or_file()) return false;
    r_.channel.name_job(job_title(title_, estimate_.number));
    r_.channel.set_console_output(false);
    return true;
  }

  // Page 1: the header and the claim identification (rows 1-19); the
  // register is closed again. Leaves the row counter at 20 and the lines on
  // their first one.
  int first_page(figures::RegisterFigures* register_figures = nullptr) {
    data::WorkAreas& areas = r_.env.data;
    data::fatal_unless_ok(areas.select(kRegisterArea), proc_);
    data::fatal_unless_ok(areas.use("ES_IDENT", "Es_estx"), proc_);
    data::Table& reg = *areas.current();
    data::fatal_unless_ok(reg.go_top(), proc_);
    data::fatal_unless_ok(reg.seek(estimate_.number), proc_);
    if (register_figures) *register_figures = figures::register_figures(reg.record());

    int prow = 0;
    new_page_header(&prow);
    ident_block(r_.channel, reg, prow);
    data::fatal_unless_ok(areas.close(), proc_);
    data::fatal_unless_ok(areas.select(kLinesArea), proc_);
    data::fatal_unless_ok(lines().go_top(), proc_);
    return prow + 16;
  }

  void new_page_header(int* prow) {
    print_page_header(r_.channel, PageHeader{title_, r_.settings.x_comp, r_.settings.x_line, r_.state.today}, prow);
  }

  // "Continued next page.." two rows below, then a new page with its header.
  void page_break(int* prow) {
    r_.channel.say(*prow + 2, 0, kContinuedNext);
    r_.channel.eject();
    new_page_header(prow);
  }

  void next_line() { data::fatal_unless_ok(lines().skip(), proc_); }
  // The current line as the figures read it.
  figures::EstimateLine line() const { return fields_.read(lines().record()); }

  void close() {
    session_.close();
    data::fatal_unless_ok(r_.env.data.close_all(), proc_);
  }

  data::Table& lines() const { return *r_.env.data.area(kLinesArea); }
  PrintChannel& channel() { return r_.channel; }
  const data::Settings& settings() const { return r_.settings; }

 private:
  ReportContext& r_;
  const maint::CurrentEstimate& estimate_;
  std::string_view title_;
  const char* proc_;
  PrintSession session_;
  std::string option_;
  figures::LineFields fields_;
};

// ---------------------------------------------------------------- summary

// ESTHEADER: the summary's column headings on rows prow and prow + 1.
void summary_headings(PrintChannel& ch, int prow) {
  ch.say(prow, 9, "Phase");
  ch.say(prow, 34, "Replacement Cost");
  ch.say(prow, 54, "Depreciation");
  ch.say(prow, 66, "     ACV/Loss");
  ch.say(prow + 1, 0, kDashes);
}

}  // namespace

void print_estimate_summary(ReportContext& r, const maint::CurrentEstimate& estimate) {
  ToFileOff to_file_off{r.state};
  EstimateReport rep(r, estimate, "ESTIMATE SUMMARY", "PRSUM");
  if (!rep.start()) return;
  PrintChannel& ch = rep.channel();

  figures::RegisterFigures reg;
  int prow = rep.first_page(&reg);
  summary_headings(ch, prow);
  prow += 2;

  auto phase_row = [&](const PhaseRun& phase) {
    ch.say(prow + 1, 2, phase.description);
    ch.say(prow + 1, 36, amount(phase.total.replacement));
    ch.say(prow + 1, 53, amount(phase.total.depreciation));
    ch.say(prow + 1, 70, amount(phase.total.acv));
    prow += 1;
    if (prow > 49) {
      rep.page_break(&prow);
      prow += 1;
      summary_headings(ch, prow);
      prow += 1;
      ch.say(prow + 1, 0, kContinuedFrom);
      prow += 1;
    }
  };
  EstimateFigures figures(reg);
  for (data::Table& lines = rep.lines(); !lines.eof(); rep.next_line())
    if (auto ended = figures.add(rep.line()).ended) phase_row(*ended);
  if (auto ended = figures.finish()) phase_row(*ended);

  const SummaryFigures f = figures.summary();
  const int p = prow;
  const std::string rule(10, '-');
  for (int col : {36, 53, 70}) ch.say(p + 1, col, rule);
  ch.say(p + 3, 20, "   Subtotal ...");
  ch.say(p + 3, 36, amount(f.grand.replacement));
  ch.say(p + 3, 53, amount(f.grand.depreciation));
  ch.say(p + 3, 70, amount(f.grand.acv));
  ch.say(p + 5, 20, "Contractor's Overhead ...............");
  ch.say(p + 5, 70, amount(f.overhead));
  ch.say(p + 6, 20, "Contractor's Profit .................");
  ch.say(p + 6, 70, amount(f.profit));
  ch.say(p + 7, 70, rule);
  ch.say(p + 9, 20, "   Subtotal ........................");
  ch.say(p + 9, 70, amount(f.subtotal));
  ch.say(p + 10, 20, "Less deductible .....................");
  ch.say(p + 10, 70, amount(f.deductible));
  ch.say(p + 11, 70, rule);
  ch.say(p + 13, 20, "   Net Estimate Total ..............");
  ch.say(p + 13, 70, amount(f.net));
  ch.say(p + 14, 70, std::string(10, '='));
  rep.close();
}

// ---------------------------------------------------------------- detail

namespace {

// ESTHEADER1: the detail report's column headings on rows prow + 1 and
// prow + 2.
void detail_headings(PrintChannel& ch, bool with_codes, int prow) {
  if (with_codes) ch.say(prow + 1, 0, "Code");
  ch.say(prow + 1, 9, "Description");
  ch.say(prow + 1, 33, "Qty/Un");
  ch.say(prow + 1, 41, "Unit/Cost");
  ch.say(prow + 1, 51, "Repl/Cost");
  ch.say(prow + 1, 64, "Deprec");
  ch.say(prow + 1, 72, "ACV/Loss");
  ch.say(prow + 2, 0, kDashes);
}

// The phase heading with the room of the phase's first line, on rows prow
// and prow + 1. The measurements start at column 27, left of the end of a
// full phase text, so they overprint its last two characters.
void phase_heading(PrintChannel& ch, const data::Table& t, int prow) {
  const double length = t.number("LENGTH"), width = t.number("WIDTH"), height = t.number("HEIGHT");
  const double floor = round_cents(length * width);
  const double walls = round_cents(height * (2 * (length + width)));
  const double perimeter = 2 * (length + width);
  ch.say(prow, 0, t.text("PHASE") + " - " + t.text("PHASEDESC"));
  ch.say(prow, 27,
         "Length =" + amount(length, 7, 2) + "    Width =" + amount(width, 7, 2) + "   Height =" + amount(height, 7, 2));
  ch.say(prow + 1, 5,
         "Floor =" + amount(floor, 7, 2) + "    Walls =" + amount(walls, 7, 2) + "    Walls+Ceil =" +
             amount(floor + walls, 7, 2) + "    Perim =" + amount(perimeter, 7, 2));
}

// One line on row `row`. The unit cost at column 41 overprints the unit's
// third character.
void detail_line(PrintChannel& ch, const data::Table& t, const LineAmounts& a, bool with_codes, int row) {
  const std::string descript = t.text("DESCRIPT");
  if (with_codes) {
    ch.say(row, 0, t.text("COSTCODE"));
    ch.say(row, 5, descript.substr(0, 25));
  } else {
    ch.say(row, 0, descript.substr(0, 30));
  }
  ch.say(row, 30, amount(t.number("QTY"), 8, 2));
  ch.say(row, 39, t.text("UNIT"));
  ch.say(row, 41, amount(t.number("UNITCOST"), 9, 2));
  ch.say(row, 50, amount(a.replacement));
  ch.say(row, 60, amount(a.depreciation));
  ch.say(row, 70, amount(a.acv));
}

void totals_row(PrintChannel& ch, int row, std::string_view label, const LineAmounts& t) {
  ch.say(row, 30, label);
  ch.say(row, 50, amount(t.replacement));
  ch.say(row, 60, amount(t.depreciation));
  ch.say(row, 70, amount(t.acv));
}

}  // namespace

void print_estimate_detail(ReportContext& r, const maint::CurrentEstimate& estimate) {
  ToFileOff to_file_off{r.state};
  EstimateReport rep(r, estimate, "ESTIMATE DETAIL", "PRTAB");
  if (!rep.start()) return;
  PrintChannel& ch = rep.channel();
  const bool with_codes = rep.settings().x_code;

  int prow = rep.first_page();
  // The phase runs of the summary: a run's totals stand below its last
  // line, before the heading of the next run.
  auto phase_totals = [&](const PhaseRun& run) {
    ch.say(prow + 1, 50, " --------- --------- ---------");
    totals_row(ch, prow + 2, "Total ..............", run.total);
    ch.say(prow + 4, 0, kDashes);
    prow += 5;
  };
  EstimateFigures figures;
  for (data::Table& lines = rep.lines(); !lines.eof();) {
    const LineStep step = figures.add(rep.line());
    if (step.ended) phase_totals(*step.ended);
    if (step.starts_run) {
      phase_heading(ch, lines, prow);
      prow += 1;
      detail_headings(ch, with_codes, prow);
      prow += 3;
    }
    detail_line(ch, lines, step.amounts, with_codes, prow + 1);
    rep.next_line();
    if (prow > 56) {
      rep.page_break(&prow);
      prow += 1;
      ch.say(prow + 1, 0, kContinuedFrom);
      prow += 1;
    }
    prow += 1;
  }
  if (auto last = figures.finish()) phase_totals(*last);
  totals_row(ch, prow + 1, "Estimate Total .....", figures.grand());
  ch.say(prow + 3, 0, kDashes);
  rep.close();
}

}  // namespace cw::reports
