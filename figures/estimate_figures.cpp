/*
 * Adds up an estimate's lines one by one into phase runs, trade totals and the figures of the
 * summary. LineFields finds the columns once and turns each record into an EstimateLine, which
 * EstimateFigures::add books into the open run and its trade. A run joins the grand totals only
 * when it ends, so finish must be called before the summary covers the last run. table_totals is a
 * shorter way that sums the records without runs.
 */
#include "figures/estimate_figures.h"

namespace cw::figures {

namespace {

std::string_view trimmed(std::string_view s) {
  // "A1  " gives end 1 and so the view "A1". A text that is empty or all blanks has no such
  // position and gives an empty view, so blank codes of different widths are equal.
  const size_t end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
}

// Codes are equal when they are equal after trailing blanks.
bool same_code(std::string_view a, std::string_view b) { return trimmed(a) == trimmed(b); }

// Parses the field's raw text and so avoids the rounding of a binary floating-point number.
Decimal decimal_field(const data::Record& r, int field) { return parse_decimal(r.raw(field)); }

}  // namespace

data::Status LineFields::of(const data::TableLayout& layout, const std::string& table, LineFields* out) {
  struct Want {
    const char* name;
    int* at;
    bool numeric;
  };
  // Filled locally and copied out only when every field has been found, so a failure leaves the
  // caller's object unchanged.
  LineFields f;
  const Want wants[] = {{"PHASE", &f.phase_, false},    {"PHASEDESC", &f.description_, false},
                        {"TRADE", &f.trade_, false},    {"QTY", &f.qty_, true},
                        {"UNITCOST", &f.unitcost_, true}, {"DEPREC", &f.deprec_, true}};
  for (const Want& w : wants) {
    *w.at = layout.find(w.name);
    // The missing field is tested first, so a negative index never reaches layout.field.
    if (*w.at < 0 || (w.numeric && layout.field(*w.at).type != data::kNumericField))
      return data::Status::Invalid(table + ".dbf is not an estimate's table (no numeric field " + w.name + ")");
  }
  *out = f;
  return data::Status::Ok();
}

EstimateLine LineFields::read(const data::Record& r) const {
  // The values must stand in the order in which EstimateLine declares its members.
  return EstimateLine{r.raw(phase_),         r.raw(description_),         r.raw(trade_),
                      decimal_field(r, qty_), decimal_field(r, unitcost_), decimal_field(r, deprec_)};
}

LineAmounts LineFields::amounts(const data::Record& r) const {
  return line_amounts(decimal_field(r, qty_), decimal_field(r, unitcost_), decimal_field(r, deprec_));
}

RegisterFigures register_figures(const data::Record& r) {
  auto number = [&r](const char* name) { return parse_decimal(r.raw(r.field_number(name))); };
  return RegisterFigures{number("OVERHEAD"), number("PROFIT"), Money::of(number("DEDUCT"))};
}

SummaryFigures summary_figures(const LineAmounts& grand, const RegisterFigures& reg) {
  SummaryFigures f;
  f.grand = grand;
  // Both percentages are taken from the ACV alone. With an ACV of 1000.00, 10 percent each and a
  // deductible of 250.00, overhead and profit are 100.00 each, the subtotal is 1200.00 and the net
  // 950.00.
  f.overhead = percent_of(reg.overhead_percent, grand.acv);
  f.profit = percent_of(reg.profit_percent, grand.acv);
  f.subtotal = (grand.acv + f.overhead) + f.profit;
  f.deductible = reg.deductible;
  f.net = f.subtotal - f.deductible;
  return f;
}

LineStep EstimateFigures::add(const EstimateLine& line) {
  LineStep step;
  step.amounts = line_amounts(line.qty, line.unitcost, line.deprec);
  // The old run is closed before this line's amounts are added. For phases 01, 01, 02 the third
  // call returns a run of two lines and opens a new one.
  if (open_ && !same_code(open_->phase, line.phase)) step.ended = finish();
  if (!open_) {
    // The texts are copied, because the line only holds views into a record that may be gone
    // before the run ends.
    open_ = PhaseRun{std::string(line.phase), std::string(line.description), {}, 0};
    step.starts_run = true;
  }
  open_->total += step.amounts;
  open_->lines += 1;

  const std::string_view trade = trimmed(line.trade);
  auto it = trades_.find(trade);
  // The key has no trailing blanks, while the total keeps the code as its first line had it. A
  // trade already known is found without building a string.
  if (it == trades_.end()) it = trades_.emplace(std::string(trade), TradeTotal{std::string(line.trade), {}, 0}).first;
  it->second.total += step.amounts;
  it->second.lines += 1;
  lines_ += 1;
  return step;
}

std::optional<PhaseRun> EstimateFigures::finish() {
  std::optional<PhaseRun> ended = std::move(open_);
  // A moved-from optional still counts as holding a value. Without the reset the next add would go
  // on with an emptied run, and a second finish would return one.
  open_.reset();
  if (ended) grand_ += ended->total;
  return ended;
}

std::vector<TradeTotal> EstimateFigures::trades() const {
  std::vector<TradeTotal> out;
  out.reserve(trades_.size());
  for (const auto& [code, total] : trades_) out.push_back(total);
  return out;
}

data::Status table_totals(data::Table& lines, LineAmounts* totals) {
  *totals = LineAmounts();
  // The totals have been zeroed by now, so a table that lacks the fields leaves zeros behind.
  LineFields fields;
  CW_RETURN_IF_ERROR(LineFields::of(lines.layout(), lines.name(), &fields));
  return lines.scan([&](const data::Record& r) {
    *totals += fields.amounts(r);
    return data::Status::Ok();
  });
}

}  // namespace cw::figures
