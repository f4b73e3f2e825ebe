#include "figures/report_layouts.h"

#include "base/money.h"
#include "base/number_format.h"
#include "base/text.h"
#include "figures/room_measures.h"

namespace cw::figures {

namespace {

std::string number(double value, int width, int decimals) { return str_number(value, width, decimals); }
NumberText amount(Money value) { return number_text(value, 10); }

std::string trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The claim identification of the estimate (rows prow + 1 to prow + 15).
void ident_block(PageSink& ch, const data::Record& reg, int prow) {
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

// ESTHEADER: the summary's column headings on rows prow and prow + 1.
void summary_headings(PageSink& ch, int prow) {
  ch.say(prow, 9, "Phase");
  ch.say(prow, 34, "Replacement Cost");
  ch.say(prow, 54, "Depreciation");
  ch.say(prow, 66, "     ACV/Loss");
  ch.say(prow + 1, 0, kDashes);
}

// ESTHEADER1: the detail report's column headings on rows prow + 1 and
// prow + 2.
void detail_headings(PageSink& ch, bool with_codes, int prow) {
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
void phase_heading(PageSink& ch, const data::Record& t, int prow) {
  const double length = t.number("LENGTH"), width = t.number("WIDTH"), height = t.number("HEIGHT");
  const RoomMeasures room = room_measures(length, width, height);
  ch.say(prow, 0, t.text("PHASE") + " - " + t.text("PHASEDESC"));
  ch.say(prow, 27,
         "Length =" + number(length, 7, 2) + "    Width =" + number(width, 7, 2) + "   Height =" + number(height, 7, 2));
  ch.say(prow + 1, 5,
         "Floor =" + number(room.floor, 7, 2) + "    Walls =" + number(room.walls, 7, 2) + "    Walls+Ceil =" +
             number(room.walls_and_ceiling, 7, 2) + "    Perim =" + number(room.perimeter, 7, 2));
}

// Where the detail line's own fields are, found once per table (a field
// the table lacks is a fault of the table's layout, as with Record's look-up
// by name). The cost code only when the report prints it.
struct DetailLineFields {
  int costcode = -1, descript, qty, unit, unitcost;

  DetailLineFields(const data::TableLayout& layout, bool with_codes) {
    const data::Record names(layout, {});
    if (with_codes) costcode = names.field_number("COSTCODE");
    descript = names.field_number("DESCRIPT");
    qty = names.field_number("QTY");
    unit = names.field_number("UNIT");
    unitcost = names.field_number("UNITCOST");
  }
};

// A numeric field as number() prints the value it holds. A field stored in
// the table services' own form with the decimals asked for is already that
// text (read and formatted again it comes back the same), so only a text
// in another form (a foreign or damaged file) is read and formatted anew.
NumberText number_field(const data::Record& t, int field, int width, int decimals) {
  const data::FieldDef& f = t.layout().field(field);
  const std::string_view stored = t.raw(field);
  if (f.type == data::kNumericField && f.decimals == decimals && data::is_stored_number_text(stored, f))
    return number_text(stored.substr(stored.find_first_not_of(' ')), width);
  return number_text(number(t.number(field), width, decimals), width);
}

// One line on row `row`. The unit cost at column 41 overprints the unit's
// third character.
void detail_line(PageSink& ch, const data::Record& t, const DetailLineFields& f, const LineAmounts& a,
                 bool with_codes, int row) {
  const std::string_view descript = t.raw(f.descript);
  if (with_codes) {
    ch.say(row, 0, t.raw(f.costcode));
    ch.say(row, 5, descript.substr(0, 25));
  } else {
    ch.say(row, 0, descript.substr(0, 30));
  }
  ch.say(row, 30, number_field(t, f.qty, 8, 2));
  ch.say(row, 39, t.raw(f.unit));
  ch.say(row, 41, number_field(t, f.unitcost, 9, 2));
  ch.say(row, 50, amount(a.replacement));
  ch.say(row, 60, amount(a.depreciation));
  ch.say(row, 70, amount(a.acv));
}

void totals_row(PageSink& ch, int row, std::string_view label, const LineAmounts& t) {
  ch.say(row, 30, label);
  ch.say(row, 50, amount(t.replacement));
  ch.say(row, 60, amount(t.depreciation));
  ch.say(row, 70, amount(t.acv));
}

// ESTLIST: one register record on rows prow + 1 to prow + 7.
void listing_block(PageSink& ch, const data::Record& t, int prow) {
  ch.say(prow + 1, 5, "  ESTIMATE NUMBER: " + t.text("EST_NO"));
  ch.say(prow + 1, 50, "Inspection Date: " + t.date("INSDATE").to_mdy());
  ch.say(prow + 2, 5, " Work Description: " + t.text("DESCRIPT"));
  ch.say(prow + 3, 5, "         Location: " + t.text("JOBADDRES"));
  ch.say(prow + 4, 5, "     Insured Name: " + t.text("INSDNAME"));
  ch.say(prow + 4, 50, "       Policy #: " + t.text("POLICY"));
  ch.say(prow + 5, 5, "            Phone: " + t.text("INSDPHONE"));
  ch.say(prow + 6, 5, "Insurance Company: " + t.text("INSCOMP"));
  ch.say(prow + 7, 0, kDashes);
}

// CODEPRHEAD: the cost code column headings on rows prow + 1 and prow + 2.
void code_listing_headings(PageSink& ch, int prow) {
  ch.say(prow + 1, 2, "Costcode");
  ch.say(prow + 1, 12, "Trade");
  ch.say(prow + 1, 32, "Description");
  ch.say(prow + 1, 61, "Unit");
  ch.say(prow + 1, 67, "Unit cost ($)");
  ch.say(prow + 2, 0, kDashes);
}

}  // namespace

void print_page_header(PageSink& sink, const PageHeader& header, int* page, int* prow) {
  std::string shown = str_number(*page, 3, 0);
  shown.erase(0, shown.find_first_not_of(' '));
  const int title_len = static_cast<int>(header.title.size());
  sink.say(1, 2, fit_text(header.company, 32));
  sink.say(1, 69, "CLAIMWRIGHT");
  sink.say(2, 2, fit_text(header.second_line, 32));
  sink.say(2, 62, "Page");
  sink.say(2, 67, shown);
  sink.say(2, 72, header.today.to_mdy());
  sink.say(3, title_len > 80 ? 0 : (80 - title_len) / 2, header.title);
  sink.say(4, 0, kDashes);
  ++*page;
  *prow = 4;
}

void ReportPages::page_break(int* prow) {
  sink_.say(*prow + 2, 0, kContinuedNext);
  sink_.eject();
  header(prow);
}

int estimate_first_page(ReportPages& pages, const data::Record& register_record) {
  int prow = 0;
  pages.header(&prow);
  ident_block(pages.sink(), register_record, prow);
  return prow + 16;
}

data::Status estimate_summary_pages(ReportPages& pages, data::Table& lines, const LineFields& fields,
                                    const RegisterFigures& reg, int prow) {
  PageSink& ch = pages.sink();
  summary_headings(ch, prow);
  prow += 2;

  auto phase_row = [&](const PhaseRun& phase) {
    ch.say(prow + 1, 2, phase.description);
    ch.say(prow + 1, 36, amount(phase.total.replacement));
    ch.say(prow + 1, 53, amount(phase.total.depreciation));
    ch.say(prow + 1, 70, amount(phase.total.acv));
    prow += 1;
    if (prow > 49) {
      pages.page_break(&prow);
      prow += 1;
      summary_headings(ch, prow);
      prow += 1;
      ch.say(prow + 1, 0, kContinuedFrom);
      prow += 1;
    }
  };
  EstimateFigures figures(reg);
  while (!lines.eof()) {
    if (auto ended = figures.add(fields.read(lines.record())).ended) phase_row(*ended);
    CW_RETURN_IF_ERROR(lines.skip());
  }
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
  return data::Status::Ok();
}

data::Status estimate_detail_pages(ReportPages& pages, data::Table& lines, const LineFields& fields, bool with_codes,
                                   int prow) {
  PageSink& ch = pages.sink();
  // The phase runs of the summary: a run's totals stand below its last
  // line, before the heading of the next run.
  auto phase_totals = [&](const PhaseRun& run) {
    ch.say(prow + 1, 50, " --------- --------- ---------");
    totals_row(ch, prow + 2, "Total ..............", run.total);
    ch.say(prow + 4, 0, kDashes);
    prow += 5;
  };
  const DetailLineFields line_fields(lines.layout(), with_codes);
  EstimateFigures figures;
  while (!lines.eof()) {
    const data::Record line = lines.record();
    const LineStep step = figures.add(fields.read(line));
    if (step.ended) phase_totals(*step.ended);
    if (step.starts_run) {
      phase_heading(ch, line, prow);
      prow += 1;
      detail_headings(ch, with_codes, prow);
      prow += 3;
    }
    detail_line(ch, line, line_fields, step.amounts, with_codes, prow + 1);
    CW_RETURN_IF_ERROR(lines.skip());
    if (prow > 56) {
      pages.page_break(&prow);
      prow += 1;
      ch.say(prow + 1, 0, kContinuedFrom);
      prow += 1;
    }
    prow += 1;
  }
  if (auto last = figures.finish()) phase_totals(*last);
  totals_row(ch, prow + 1, "Estimate Total .....", figures.grand());
  ch.say(prow + 3, 0, kDashes);
  return data::Status::Ok();
}

data::Status ident_listing_pages(ReportPages& pages, data::Table& reg) {
  PageSink& ch = pages.sink();
  int prow = 0;
  pages.header(&prow);
  int detail = 1;
  while (!reg.eof()) {
    listing_block(ch, reg.record(), prow);
    prow += 7;
    detail += 1;
    if (detail > 8) {
      pages.page_break(&prow);
      detail = 1;
    }
    CW_RETURN_IF_ERROR(reg.skip());
  }
  return data::Status::Ok();
}

data::Status code_listing_pages(ReportPages& pages, data::Table& codes) {
  PageSink& ch = pages.sink();
  int prow = 0;
  pages.header(&prow);
  code_listing_headings(ch, prow);
  prow += 3;
  while (!codes.eof()) {
    ch.say(prow + 1, 5, codes.text("COSTCODE"));
    ch.say(prow + 1, 13, codes.text("TRADE"));
    ch.say(prow + 1, 19, codes.text("DESCRIPT"));
    ch.say(prow + 1, 62, codes.text("UNIT"));
    ch.say(prow + 1, 70, number(codes.number("UNITCOST"), 9, 2));
    prow += 1;
    if (prow > 58) {
      pages.page_break(&prow);
      code_listing_headings(ch, prow);
      prow += 3;
    }
    CW_RETURN_IF_ERROR(codes.skip());
  }
  return data::Status::Ok();
}

}  // namespace cw::figures
