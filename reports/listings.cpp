#include "reports/listings.h"

#include <string>

#include "base/number_format.h"
#include "reports/page_header.h"
#include "reports/print_destination.h"
#include "ui/dialogs.h"
#include "ui/message_rows.h"

namespace cw::reports {

namespace {

constexpr int kRegisterArea = 1;
constexpr int kCostCodeArea = 3;

// Opens a master table with its index in `area` and shows the listing's
// title; all tables are closed again when the listing ends, however it ends.
class Listing {
 public:
  Listing(ReportContext& r, std::string_view title, const char* proc)
      : r_(r), title_(title), proc_(proc), session_(r) {}
  ~Listing() { (void)r_.env.data.close_all(); }

  data::Table& open(int area, const char* table, const char* index) {
    data::WorkAreas& areas = r_.env.data;
    data::fatal_unless_ok(areas.select(area), proc_);
    data::fatal_unless_ok(areas.use(table, index), proc_);
    data::fatal_unless_ok(areas.current()->go_top(), proc_);
    return *areas.current();
  }

  void show_title(std::string_view row0) {
    ui::Screen& s = r_.env.screen();
    ui::clear_bottom_message(s, r_.env.colors);
    ui::show_top_message(s, r_.env.colors, row0);
    ui::clear_work_area(s, r_.env.colors);
  }

  // The wait box and the printer check; false when the user gave up.
  bool start_printing() {
    ui::show_wait_box(r_.env.console, r_.env.waitbox);
    if (!session_.check_printer()) return false;
    r_.channel.name_job(job_title(title_));
    r_.channel.set_console_output(false);
    return true;
  }

  void header(int* prow) {
    print_page_header(r_.channel, PageHeader{title_, r_.settings.x_comp, r_.settings.x_line, r_.state.today}, prow);
  }

  void skip(data::Table& t) { data::fatal_unless_ok(t.skip(), proc_); }

  void close() {
    session_.close();
    data::fatal_unless_ok(r_.env.data.close_all(), proc_);
  }

  PrintChannel& channel() { return r_.channel; }

 private:
  ReportContext& r_;
  std::string_view title_;
  const char* proc_;
  PrintSession session_;
};

// ESTLIST: one register record on rows prow + 1 to prow + 7.
void listing_block(PrintChannel& ch, const data::Table& t, int prow) {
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
void code_listing_headings(PrintChannel& ch, int prow) {
  ch.say(prow + 1, 2, "Costcode");
  ch.say(prow + 1, 12, "Trade");
  ch.say(prow + 1, 32, "Description");
  ch.say(prow + 1, 61, "Unit");
  ch.say(prow + 1, 67, "Unit cost ($)");
  ch.say(prow + 2, 0, kDashes);
}

}  // namespace

void print_ident_listing(ReportContext& r) {
  Listing listing(r, "ESTIMATE IDENTIFICATION", "PRID");
  data::Table& reg = listing.open(kRegisterArea, "ES_IDENT", "Es_estx");
  listing.show_title("Report estimate identification");
  if (reg.eof()) {
    const std::string& err = r.env.colors.errcolor;
    ui::show_error(r.env.console, "No records found!", ui::PopupColors::both(err));
    return;
  }
  if (!listing.start_printing()) return;
  PrintChannel& ch = listing.channel();
  ch.page = 1;
  int prow = 0;
  listing.header(&prow);
  data::fatal_unless_ok(reg.go_top(), "PRID");
  int detail = 1;
  while (!reg.eof()) {
    listing_block(ch, reg, prow);
    prow += 7;
    detail += 1;
    if (detail > 8) {
      ch.say(prow + 2, 0, kContinuedNext);
      ch.eject();
      detail = 1;
      listing.header(&prow);
    }
    listing.skip(reg);
  }
  listing.close();
}

void print_code_listing(ReportContext& r) {
  Listing listing(r, "STANDARD COSTCODES", "PRCODES");
  data::Table& codes = listing.open(kCostCodeArea, "ES_COSTH", "Es_costx");
  listing.show_title("Report standard costcodes");
  PrintChannel& ch = listing.channel();
  ch.page = 1;
  if (!listing.start_printing()) return;
  int prow = 0;
  listing.header(&prow);
  code_listing_headings(ch, prow);
  prow += 3;
  while (!codes.eof()) {
    ch.say(prow + 1, 5, codes.text("COSTCODE"));
    ch.say(prow + 1, 13, codes.text("TRADE"));
    ch.say(prow + 1, 19, codes.text("DESCRIPT"));
    ch.say(prow + 1, 62, codes.text("UNIT"));
    ch.say(prow + 1, 70, str_number(codes.number("UNITCOST"), 9, 2));
    prow += 1;
    if (prow > 58) {
      ch.say(prow + 2, 0, kContinuedNext);
      ch.eject();
      listing.header(&prow);
      code_listing_headings(ch, prow);
      prow += 3;
    }
    listing.skip(codes);
  }
  listing.close();
}

}  // namespace cw::reports
