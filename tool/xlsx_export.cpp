/*
 * Writes estimates and cost code lists as xlsx workbooks through libxlsxwriter. An estimate
 * arrives as a stream: begin() makes the three sheets, line() and phase() each add a row to their
 * own sheet, and end() adds the totals and closes the file. In constant-memory mode a row is
 * flushed once a later row of the same sheet is begun, so each sheet is filled strictly downwards,
 * while different sheets may take turns. A failing cell or header ends the step at once with its
 * Status, and the Workbook's destructor then closes what was begun.
 */
#include "tool/xlsx_export.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "base/money.h"
#include "tool/text_encoding.h"

namespace cw::tool {

namespace {

using data::Status;

Status failed(const char* what, lxw_error e) {
  return Status::IoError(std::string("the workbook could not be written (") + what + ": " + lxw_strerror(e) + ")", 0);
}

// A workbook being written, with its cell formats.
class Workbook {
 public:
  // When the workbook cannot be created, book_ stays null and the formats are unset, so ok() must
  // be asked before a sheet or a format is requested.
  Workbook(const std::string& file, const std::string& scratch_folder) : tmpdir_(scratch_folder) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    // The option is a plain char*, so it points into a string this object holds rather than at the
    // caller's const one.
    options.tmpdir = tmpdir_.data();
    book_ = workbook_new_opt(file.c_str(), &options);
    if (!book_) return;
    header_ = workbook_add_format(book_);
    format_set_bold(header_);
    date_ = workbook_add_format(book_);
    format_set_num_format(date_, "yyyy-mm-dd");
    text_ = workbook_add_format(book_);
    format_set_num_format(text_, "@");
  }
  ~Workbook() {
    if (book_) workbook_close(book_);  // a workbook given up: the private folder goes with it
  }
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  bool ok() const { return book_ != nullptr; }

  lxw_worksheet* sheet(const char* name) { return workbook_add_worksheet(book_, name); }

  // A number format with `decimals` decimals ("0", "0.00").
  lxw_format* number(int decimals) {
    // Formats belong to the workbook and last until it is closed, so one is made for each number
    // of decimals and reused; without the map every number cell would allocate another.
    auto it = numbers_.find(decimals);
    if (it != numbers_.end()) return it->second;
    lxw_format* f = workbook_add_format(book_);
    std::string pattern = decimals > 0 ? "0." + std::string(static_cast<size_t>(decimals), '0') : "0";
    format_set_num_format(f, pattern.c_str());
    numbers_[decimals] = f;
    return f;
  }
  lxw_format* money() { return number(2); }
  lxw_format* header() { return header_; }
  lxw_format* date() { return date_; }
  lxw_format* text() { return text_; }

  Status close() {
    lxw_workbook* book = book_;
    // Cleared before the call because workbook_close frees the workbook even when it fails, and
    // the destructor must not close it again. The package is put together during this call, so a
    // write error may show for the first time in its result.
    book_ = nullptr;
    const lxw_error e = workbook_close(book);
    return e == LXW_NO_ERROR ? Status::Ok() : failed("closing", e);
  }

 private:
  std::string tmpdir_;
  lxw_workbook* book_ = nullptr;
  lxw_format* header_ = nullptr;
  lxw_format* date_ = nullptr;
  lxw_format* text_ = nullptr;
  std::map<int, lxw_format*> numbers_;
};

// One column of a sheet: its header and width in characters.
struct SheetColumn {
  const char* header;
  double width;
};

Status header_row(Workbook& book, lxw_worksheet* ws, const std::vector<SheetColumn>& columns) {
  for (size_t c = 0; c < columns.size(); ++c) {
    // The wider of field and header, plus 2, capped at 60: "costcode" with a field width of 4
    // gives 8 + 2 = 10, and a field of 254 gives 60.
    const double width = std::min(60.0, std::max(columns[c].width, static_cast<double>(std::strlen(columns[c].header))) + 2);
    worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), width, nullptr);
  }
  worksheet_freeze_panes(ws, 1, 0);
  for (size_t c = 0; c < columns.size(); ++c) {
    const lxw_error e = worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), columns[c].header, book.header());
    if (e != LXW_NO_ERROR) return failed("header", e);
  }
  return Status::Ok();
}

Status check(lxw_error e) { return e == LXW_NO_ERROR ? Status::Ok() : failed("cell", e); }

// A text cell; an empty text leaves the cell empty.
Status put_text(Workbook& book, lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, const std::string& utf8) {
  if (utf8.empty()) return Status::Ok();
  return check(worksheet_write_string(ws, row, col, utf8.c_str(), book.text()));
}

// An amount to the cent; one past the range of the figures shows as the
// reports print it.
Status put_money(Workbook& book, lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, Money amount) {
  if (amount.is_out_of_range()) return put_text(book, ws, row, col, amount.text());
  return check(worksheet_write_number(ws, row, col, amount.to_double(), book.money()));
}

// A field's value in the cell kind of its field.
Status put_value(Workbook& book, lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, const ExportValue& v) {
  if (v.type == data::kNumericField) return check(worksheet_write_number(ws, row, col, v.number, book.number(v.decimals)));
  if (v.type == data::kDateField) {
    int y = 0, m = 0, d = 0;
    // The date is read as year-month-day with dashes; an empty text, or one without three numbers,
    // leaves the cell empty and is no error.
    if (v.text.empty() || std::sscanf(v.text.c_str(), "%d-%d-%d", &y, &m, &d) != 3) return Status::Ok();
    lxw_datetime when{y, m, d, 0, 0, 0};
    return check(worksheet_write_datetime(ws, row, col, &when, book.date()));
  }
  return put_text(book, ws, row, col, v.text);
}

// The Lines sheet's columns: the line's fields in the order an adjuster
// reads them, the amounts after the depreciation, the room at the end.
struct LineColumn {
  const char* field;  // the line's field, or an amount: "=replacement", "=depreciation", "=acv"
  const char* header;
};
constexpr LineColumn kLineColumns[] = {
    {"phase", "Phase"},
    {"phasedesc", "Phase description"},
    {"costcode", "Cost code"},
    {"trade", "Trade"},
    {"descript", "Description"},
    {"qty", "Quantity"},
    {"unit", "Unit"},
    {"unitcost", "Unit cost"},
    {"deprec", "Depreciation %"},
    {"=replacement", "Replacement cost"},
    {"=depreciation", "Depreciation"},
    {"=acv", "ACV"},
    {"notes", "Notes"},
    {"length", "Length"},
    {"width", "Width"},
    {"height", "Height"},
    {"compute", "Computed as"},
};
constexpr size_t kLineColumnCount = std::size(kLineColumns);

// One object writes one estimate, and the calls have an order: begin() first, then the lines and
// phases, then end() once. Nothing may follow end(), as the sheet pointers lead into a workbook
// that close() has freed.
class XlsxEstimateWriter final : public EstimateSink {
 public:
  XlsxEstimateWriter(const std::string& file, const std::string& scratch_folder) : book_(file, scratch_folder) {}

  Status begin(const EstimateHead& head) override {
    if (!book_.ok()) return Status::IoError("the workbook could not be started", 0);
    head_ = head;
    ident_ = book_.sheet("Identification");
    lines_ = book_.sheet("Lines");
    totals_ = book_.sheet("Totals");
    if (!ident_ || !lines_ || !totals_) return Status::IoError("the workbook's sheets could not be made", 0);

    double value_width = 10;
    for (const ExportValue& v : head.identification) value_width = std::max(value_width, static_cast<double>(v.width));
    CW_RETURN_IF_ERROR(header_row(book_, ident_, {{"Field", 10}, {"Value", value_width}}));
    lxw_row_t row = 1;
    CW_RETURN_IF_ERROR(put_text(book_, ident_, row, 0, "estimate"));
    CW_RETURN_IF_ERROR(put_text(book_, ident_, row++, 1, head.number));
    for (const ExportValue& v : head.identification) {
      CW_RETURN_IF_ERROR(put_text(book_, ident_, row, 0, v.name));
      CW_RETURN_IF_ERROR(put_value(book_, ident_, row++, 1, v));
    }
    // The headers of Totals are fixed and can be written now. Those of Lines wait for the first
    // line, since the places and widths of the columns come from its fields.
    CW_RETURN_IF_ERROR(header_row(book_, totals_,
                                  {{"Phase", 5}, {"Description", 24}, {"Replacement cost", 12}, {"Depreciation", 12}, {"ACV", 12}}));
    return Status::Ok();
  }

  Status line(const ExportLine& l) override {
    // An empty where_ means that the header row has not been written yet. The first line settles
    // the places for all later ones, which must list their fields in the same order.
    if (where_.empty()) CW_RETURN_IF_ERROR(lines_header(l));
    // line_row_ starts at 1, under the header, so the last line allowed lands in row 1048575
    // counted from 0, which is the 1048576th and last row of a sheet.
    if (line_row_ > kXlsxMaxLines)
      return Status::Invalid("the estimate has more lines than a sheet holds (" + std::to_string(kXlsxMaxLines) + ")");
    for (size_t c = 0; c < kLineColumnCount; ++c) {
      const lxw_col_t col = static_cast<lxw_col_t>(c);
      const int w = where_[c];
      // A column whose field the table lacks holds kMissing, matches no branch and stays empty.
      if (w == kReplacement) {
        CW_RETURN_IF_ERROR(put_money(book_, lines_, line_row_, col, l.amounts.replacement));
      } else if (w == kDepreciation) {
        CW_RETURN_IF_ERROR(put_money(book_, lines_, line_row_, col, l.amounts.depreciation));
      } else if (w == kAcv) {
        CW_RETURN_IF_ERROR(put_money(book_, lines_, line_row_, col, l.amounts.acv));
      } else if (w >= 0 && static_cast<size_t>(w) < l.fields.size()) {
        CW_RETURN_IF_ERROR(put_value(book_, lines_, line_row_, col, l.fields[static_cast<size_t>(w)]));
      }
    }
    ++line_row_;
    return Status::Ok();
  }

  Status phase(const figures::PhaseRun& p) override {
    // Trailing blanks go before the conversion; a phase of nothing but blanks becomes an empty
    // text, and put_text leaves its cell empty.
    CW_RETURN_IF_ERROR(put_text(book_, totals_, totals_row_, 0, cp437_to_utf8_text(trimmed(p.phase))));
    CW_RETURN_IF_ERROR(put_text(book_, totals_, totals_row_, 1, cp437_to_utf8_text(trimmed(p.description))));
    CW_RETURN_IF_ERROR(amounts(totals_row_, p.total));
    ++totals_row_;
    return Status::Ok();
  }

  Status end(const figures::SummaryFigures& f) override {
    // An estimate without lines still gets its header row: with no fields to match, every column
    // keeps the default width and only the headers are written.
    if (where_.empty()) CW_RETURN_IF_ERROR(lines_header(ExportLine{}));
    // With two phases in rows 1 and 2 (counted from 0), totals_row_ is 3, so Total goes to row 4,
    // row 5 stays blank and the five figures fill rows 6 to 10.
    lxw_row_t row = totals_row_ + 1;  // a blank row under the phases
    CW_RETURN_IF_ERROR(put_text(book_, totals_, row, 1, "Total"));
    CW_RETURN_IF_ERROR(amounts(row++, f.grand));
    ++row;
    // Writes one figure and moves row on by reference, so the order of the calls below is the
    // order on the sheet. A percentage goes into column 2, the amount into column 4, under ACV.
    auto figure = [&](const char* label, const Decimal* percent, Money amount) {
      CW_RETURN_IF_ERROR(put_text(book_, totals_, row, 1, label));
      if (percent)
        CW_RETURN_IF_ERROR(check(worksheet_write_number(totals_, row, 2, Money::of(*percent).to_double(), book_.number(2))));
      CW_RETURN_IF_ERROR(put_money(book_, totals_, row, 4, amount));
      ++row;
      return Status::Ok();
    };
    // The overhead's and the profit's percentages stand beside them.
    CW_RETURN_IF_ERROR(figure("Overhead %", &head_.register_figures.overhead_percent, f.overhead));
    CW_RETURN_IF_ERROR(figure("Profit %", &head_.register_figures.profit_percent, f.profit));
    CW_RETURN_IF_ERROR(figure("Subtotal", nullptr, f.subtotal));
    CW_RETURN_IF_ERROR(figure("Deductible", nullptr, f.deductible));
    CW_RETURN_IF_ERROR(figure("Net estimate total", nullptr, f.net));
    return book_.close();
  }

 private:
  // Negative, so that they cannot be taken for the index of a field, which is 0 or more.
  static constexpr int kReplacement = -2, kDepreciation = -3, kAcv = -4, kMissing = -1;

  static std::string trimmed(const std::string& s) {
    const size_t end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
  }

  // The sheet's columns, found by the names of the table's fields.
  Status lines_header(const ExportLine& l) {
    std::vector<SheetColumn> columns;
    for (const LineColumn& c : kLineColumns) {
      int w = kMissing;
      // Amounts and missing fields keep this width, and header_row widens it where the header is
      // longer: "Replacement cost" has 16 characters and gives 18.
      double width = 12;
      const std::string f = c.field;
      if (f == "=replacement") {
        w = kReplacement;
      } else if (f == "=depreciation") {
        w = kDepreciation;
      } else if (f == "=acv") {
        w = kAcv;
      } else {
        for (size_t i = 0; i < l.fields.size(); ++i)
          if (l.fields[i].name == f) w = static_cast<int>(i), width = l.fields[i].width;
      }
      where_.push_back(w);
      columns.push_back({c.header, width});
    }
    return header_row(book_, lines_, columns);
  }

  Status amounts(lxw_row_t row, const LineAmounts& a) {
    CW_RETURN_IF_ERROR(put_money(book_, totals_, row, 2, a.replacement));
    CW_RETURN_IF_ERROR(put_money(book_, totals_, row, 3, a.depreciation));
    return put_money(book_, totals_, row, 4, a.acv);
  }

  Workbook book_;
  EstimateHead head_;
  lxw_worksheet* ident_ = nullptr;
  lxw_worksheet* lines_ = nullptr;
  lxw_worksheet* totals_ = nullptr;
  std::vector<int> where_;  // for each column of kLineColumns: the field, or an amount
  lxw_row_t line_row_ = 1, totals_row_ = 1;
};

}  // namespace

std::unique_ptr<EstimateSink> xlsx_estimate_writer(const std::string& file, const std::string& scratch_folder) {
  return std::make_unique<XlsxEstimateWriter>(file, scratch_folder);
}

Status write_codes_xlsx(const std::string& file, const std::string& scratch_folder, const std::vector<CostCodeRow>& rows) {
  Workbook book(file, scratch_folder);
  if (!book.ok()) return Status::IoError("the workbook could not be started", 0);
  lxw_worksheet* ws = book.sheet("Cost codes");
  if (!ws) return Status::IoError("the workbook's sheet could not be made", 0);
  CW_RETURN_IF_ERROR(
      header_row(book, ws, {{"costcode", 4}, {"trade", 2}, {"descript", 40}, {"unit", 3}, {"unitcost", 10}}));
  // Counted up front, so that a list too long fails before its first row is written. On this and
  // the other early returns after the workbook is open, book's destructor closes it.
  if (rows.size() > kXlsxMaxLines)
    return Status::Invalid("there are more cost codes than a sheet holds (" + std::to_string(kXlsxMaxLines) + ")");
  lxw_row_t row = 1;
  for (const CostCodeRow& r : rows) {
    CW_RETURN_IF_ERROR(put_text(book, ws, row, 0, cp437_to_utf8_text(r.costcode)));
    CW_RETURN_IF_ERROR(put_text(book, ws, row, 1, cp437_to_utf8_text(r.trade)));
    CW_RETURN_IF_ERROR(put_text(book, ws, row, 2, cp437_to_utf8_text(r.descript)));
    CW_RETURN_IF_ERROR(put_text(book, ws, row, 3, cp437_to_utf8_text(r.unit)));
    CW_RETURN_IF_ERROR(check(worksheet_write_number(ws, row, 4, r.unitcost, book.money())));
    ++row;
  }
  return book.close();
}

}  // namespace cw::tool
