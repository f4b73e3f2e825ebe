/*
 * Edits one estimate's register record through a set of memory copies. edit_identification fills
 * the copies from the current record, or with blanks of set widths for a new one, draws the frame
 * with idheads, runs the entries on the copies and, on Ctrl-W, has save_form put them into a draft
 * through IdentCopies::store. idsays writes the same fields straight from the table and needs
 * idheads to have drawn the frame first. A field added to the form needs its line in load, store,
 * the blank defaults, the entries and idsays alike.
 */
#include "maint/ident_form.h"

#include <string>

#include "base/date.h"
#include "base/number_format.h"
#include "schema/layouts.h"
#include "ui/boxes.h"
#include "ui/picture.h"

namespace cw::maint {

namespace {

constexpr const char* kDatePicture = "99/99/99";
// Thirteen characters with the brackets and the dash, the length of the blank phone copies made
// for a new record.
constexpr const char* kPhonePicture = "(999)999-9999";
constexpr const char* kPercentPicture = "999.99";
constexpr const char* kDeductPicture = "9999999.99";

// The memory copies of the register fields.
struct IdentCopies {
  std::string est_no;
  Date insdate, lossdate;
  std::string adjuster, claimrep, descript, jobaddres, policy, claimno, losscode, offcode, insdname, insdphone,
      insdaddr, inscomp, insphone, insaddres, lender, remarks;
  // A new identification starts from these zeros: the adding branch of edit_identification sets
  // only the text members.
  double overhead = 0, profit = 0, deduct = 0;

  void load(const data::Table& t) {
    est_no = t.text("EST_NO");
    insdate = t.date("INSDATE");
    adjuster = t.text("ADJUSTER");
    claimrep = t.text("CLAIMREP");
    descript = t.text("DESCRIPT");
    jobaddres = t.text("JOBADDRES");
    policy = t.text("POLICY");
    claimno = t.text("CLAIMNO");
    losscode = t.text("LOSSCODE");
    lossdate = t.date("LOSSDATE");
    offcode = t.text("OFFCODE");
    insdname = t.text("INSDNAME");
    insdphone = t.text("INSDPHONE");
    // insdaddr holds INSDADDRES and insaddres holds INSADDRES. The two names differ little and
    // both blanks are 48 wide, so a swap would not show by its length.
    insdaddr = t.text("INSDADDRES");
    inscomp = t.text("INSCOMP");
    insphone = t.text("INSPHONE");
    insaddres = t.text("INSADDRES");
    overhead = t.number("OVERHEAD");
    profit = t.number("PROFIT");
    lender = t.text("LENDER");
    deduct = t.number("DEDUCT");
    remarks = t.text("REMARKS");
  }

  // Stops at the first field the draft refuses and returns that status; the fields after it stay
  // unset.
  data::Status store(data::RecordDraft& d) const {
    CW_RETURN_IF_ERROR(d.set("EST_NO", est_no));
    CW_RETURN_IF_ERROR(d.set("INSDATE", insdate));
    CW_RETURN_IF_ERROR(d.set("ADJUSTER", adjuster));
    CW_RETURN_IF_ERROR(d.set("CLAIMREP", claimrep));
    CW_RETURN_IF_ERROR(d.set("DESCRIPT", descript));
    CW_RETURN_IF_ERROR(d.set("JOBADDRES", jobaddres));
    CW_RETURN_IF_ERROR(d.set("POLICY", policy));
    CW_RETURN_IF_ERROR(d.set("CLAIMNO", claimno));
    CW_RETURN_IF_ERROR(d.set("LOSSCODE", losscode));
    CW_RETURN_IF_ERROR(d.set("LOSSDATE", lossdate));
    CW_RETURN_IF_ERROR(d.set("OFFCODE", offcode));
    CW_RETURN_IF_ERROR(d.set("INSDNAME", insdname));
    CW_RETURN_IF_ERROR(d.set("INSDPHONE", insdphone));
    CW_RETURN_IF_ERROR(d.set("INSDADDRES", insdaddr));
    CW_RETURN_IF_ERROR(d.set("INSCOMP", inscomp));
    CW_RETURN_IF_ERROR(d.set("INSPHONE", insphone));
    CW_RETURN_IF_ERROR(d.set("INSADDRES", insaddres));
    CW_RETURN_IF_ERROR(d.set("OVERHEAD", overhead));
    CW_RETURN_IF_ERROR(d.set("PROFIT", profit));
    CW_RETURN_IF_ERROR(d.set("LENDER", lender));
    CW_RETURN_IF_ERROR(d.set("DEDUCT", deduct));
    return d.set("REMARKS", remarks);
  }
};

// The estimate number as the form shows it: without trailing blanks, upper case.
std::string shown_number(std::string_view est_no) {
  while (!est_no.empty() && est_no.back() == ' ') est_no.remove_suffix(1);
  // Only the shown text changes: "ab12    " appears as AB12, while est_no keeps its own case and
  // padding for the record and the file names.
  return ui::upper_ascii(est_no);
}

}  // namespace

void idheads(ModuleEnv& env) {
  ui::Screen& s = env.screen();
  ui::exploding_box(env.console, 2, 3, 22, 76, {.frame = ui::Frame::kDoubleSides, .shadow = true});
  // Character 196 is the single horizontal line of code page 437; 72 of them from column 4 end at
  // 75, just inside the frame at 76.
  const std::string line(72, static_cast<char>(196));
  for (int row : {4, 7, 12, 15, 18}) s.write(row, 4, line);
  s.write(3, 11, "ESTIMATE NUMBER: ");
  s.write(3, 42, "Inspection Date:");
  // The leading blanks bring the left-hand labels to 18 characters, so they end at column 22 and
  // the values can start at 24.
  s.write(5, 5, "         Adjuster:");
  s.write(6, 5, "        Claim Rep:");
  s.write(8, 5, " Loss Description:");
  s.write(9, 5, "    Loss Location:");
  s.write(10, 5, "        Policy No:");
  s.write(10, 49, "Claim No:");
  s.write(11, 5, "        Loss Code:");
  s.write(11, 31, "Loss Date:");
  s.write(11, 54, "Office Code:");
  s.write(13, 5, "     Insured Name:");
  s.write(13, 52, "Phone:");
  s.write(14, 5, "          Address:");
  s.write(16, 5, "Insurance Company:");
  s.write(16, 52, "Phone:");
  s.write(17, 5, "          Address:");
  s.write(19, 5, "Contractor's Overhead (%):");
  s.write(19, 41, "Contractor's Profit (%):");
  s.write(20, 5, "           Lender:");
  s.write(20, 50, "Deductible:");
  s.write(21, 5, "          Remarks:");
}

void idsays(ui::Screen& s, const data::Table& t) {
  s.write(3, 28, shown_number(t.text("EST_NO")));
  s.write(3, 59, ui::format_date(t.date("INSDATE"), kDatePicture));
  s.write(5, 24, t.text("ADJUSTER"));
  s.write(6, 24, t.text("CLAIMREP"));
  s.write(8, 24, t.text("DESCRIPT"));
  s.write(9, 24, t.text("JOBADDRES"));
  s.write(10, 24, t.text("POLICY"));
  s.write(10, 59, t.text("CLAIMNO"));
  s.write(11, 24, t.text("LOSSCODE"));
  s.write(11, 42, ui::format_date(t.date("LOSSDATE"), kDatePicture));
  s.write(11, 67, t.text("OFFCODE"));
  s.write(13, 24, t.text("INSDNAME"));
  s.write(13, 59, ui::format_text(t.text("INSDPHONE"), kPhonePicture));
  s.write(14, 24, t.text("INSDADDRES"));
  s.write(16, 24, t.text("INSCOMP"));
  s.write(16, 59, ui::format_text(t.text("INSPHONE"), kPhonePicture));
  s.write(17, 24, t.text("INSADDRES"));
  s.write(19, 32, ui::format_number(t.number("OVERHEAD"), kPercentPicture));
  s.write(19, 66, ui::format_number(t.number("PROFIT"), kPercentPicture));
  s.write(20, 24, t.text("LENDER"));
  // Ten columns with two decimals, the same width as the entry's picture, so the amount lines up
  // with the form.
  s.write(20, 62, str_number(t.number("DEDUCT"), 10, 2));
  s.write(21, 24, t.text("REMARKS"));
}

bool edit_identification(ModuleEnv& env, const FormCall& call) {
  data::Table& table = *env.data.current();
  IdentCopies m;
  if (call.adding) {
    // The number was entered and tested in MasterBrowse::add before this form opened.
    m.est_no = fit_text(call.new_estimate_number, 8);
    // The widths keep the entries inside the frame: 48 characters from column 24 end at 71, and
    // the 24 of a name end at 47, before the phone label at 52.
    m.adjuster = m.claimrep = m.descript = m.jobaddres = m.insdaddr = m.insaddres = m.remarks =
        std::string(48, ' ');
    m.policy = std::string(14, ' ');
    m.claimno = std::string(8, ' ');
    m.losscode = m.offcode = std::string(3, ' ');
    m.insdname = m.inscomp = std::string(24, ' ');
    m.insdphone = m.insphone = std::string(13, ' ');
    // The stored width of LENDER: the entry stays left of the deductible.
    const data::TableLayout& layout = table.layout();
    m.lender = std::string(static_cast<size_t>(layout.field(layout.find("LENDER")).width), ' ');
  } else {
    m.load(table);
  }

  idheads(env);
  // Written as plain text and not offered as an entry: the estimate's files are named after the
  // number, so changing it here would part the record from them.
  env.screen().write(3, 28, shown_number(m.est_no));

  // A date that cannot be a date keeps the cursor in its entry instead of
  // being dropped without a word.
  const int xkey = read_until_saved_or_left(env, [&](ui::Entry& e) {
    // The positions are those idsays writes to; move an entry and its preview together.
    e.field(3, 59, "MINSDATE", m.insdate, ui::BadDate::kRefuse);
    e.field(5, 24, "MADJUSTER", m.adjuster);
    e.field(6, 24, "MCLAIMREP", m.claimrep);
    e.field(8, 24, "MDESCRIPT", m.descript);
    e.field(9, 24, "MJOBADDRES", m.jobaddres);
    e.field(10, 24, "MPOLICY", m.policy);
    e.field(10, 59, "MCLAIMNO", m.claimno);
    e.field(11, 24, "MLOSSCODE", m.losscode);
    e.field(11, 42, "MLOSSDATE", m.lossdate, ui::BadDate::kRefuse);
    e.field(11, 67, "MOFFCODE", m.offcode);
    e.field(13, 24, "MINSDNAME", m.insdname);
    e.field(13, 59, "MINSDPHONE", m.insdphone, kPhonePicture);
    e.field(14, 24, "MINSDADDR", m.insdaddr);
    e.field(16, 24, "MINSCOMP", m.inscomp);
    e.field(16, 59, "MINSPHONE", m.insphone, kPhonePicture);
    e.field(17, 24, "MINSADDRES", m.insaddres);
    e.field(19, 32, "MOVERHEAD", m.overhead, kPercentPicture);
    e.field(19, 66, "MPROFIT", m.profit, kPercentPicture);
    e.field(20, 24, "MLENDER", m.lender);
    e.field(20, 62, "MDEDUCT", m.deduct, kDeductPicture);
    e.field(21, 24, "MREMARKS", m.remarks);
  });
  // Nothing has been written or created by this point, so leaving needs no clean-up.
  if (xkey != ui::key::kCtrlW) return false;
  // Borrows m by reference, so it must not be kept beyond this call.
  auto fill = [&m](data::RecordDraft& draft) { return m.store(draft); };
  // An edit leaves the number as it was, so the two files need no work and only the record is
  // saved.
  if (!call.adding) return save_form(env, table, false, fill);
  // The register record comes last: a number in the register always has
  // its two files. A table made without its index, or files whose record
  // could not be written, are taken away again.
  return save_form(
      env, table, true, fill, [&] { return data::create_estimate_files(env.data, m.est_no); },
      [&] { (void)data::delete_estimate_files(env.data.location(), m.est_no); });
}

}  // namespace cw::maint
