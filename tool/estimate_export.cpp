/*
 * Streams one estimate from its tables into a sink, and holds the two sinks that turn that stream
 * into CSV and JSON. The reader takes the register record first, then passes each line through the
 * running figures, which tell when a phase has ended. A folder in use is read through
 * CommittedTable without an index, any other folder through a Table and its index. Both writers
 * hold the phase totals back until the end, since their output places the phases after the lines,
 * and keep the head because the summary needs its percentages.
 */
#include "tool/estimate_export.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <memory>

#include "base/money.h"
#include "base/number_format.h"
#include "base/text.h"
#include "data/file_name.h"
#include "schema/layouts.h"
#include "data/record.h"
#include "data/table.h"
#include "tool/committed_table.h"
#include "tool/csv_file.h"
#include "tool/text_encoding.h"

namespace cw::tool {

namespace {

using data::Status;

// Cuts blanks only, and only at the end. For "AB  " the last other character is at 1, so two
// characters are kept. A field of nothing but blanks gives npos and becomes the empty string.
std::string trim_right(std::string_view s) {
  const size_t end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(s.substr(0, end + 1));
}

// The number is formatted 24 wide, then the leading blanks of that width are cut off.
std::string fixed(double v, int decimals) {
  std::string s = str_number(v, 24, decimals);
  return s.substr(s.find_first_not_of(' '));
}

std::string cents(Money v) { return v.text(); }

// A percentage with its field's two decimals.
std::string percent_text(const Decimal& d) { return cents(Money::of(d)); }

// The cast to unsigned char matters: tolower is undefined for a negative char, which a byte above
// 127 can be.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The values of `r` into *out, reusing its room from the last record.
void values_of(const data::Record& r, std::vector<ExportValue>* out) {
  // The names are filled in once and then kept, so one vector must be used with records of a
  // single layout. The register and the lines each have their own.
  const data::TableLayout& layout = r.layout();
  out->resize(static_cast<size_t>(layout.field_count()));
  for (int i = 0; i < layout.field_count(); ++i) {
    const data::FieldDef& f = layout.field(i);
    ExportValue& v = (*out)[static_cast<size_t>(i)];
    if (v.name.empty()) v.name = lower(f.name);
    v.type = f.type;
    v.decimals = f.decimals;
    v.width = f.width;
    // The entries are reused, so the number and text of the previous record are wiped first. An
    // empty date then simply leaves its text empty.
    v.number = 0;
    v.text.clear();
    if (f.type == data::kNumericField) {
      // A numeric field is kept in both forms: JSON writes the double, CSV the text with the
      // field's decimals.
      v.number = r.number(i);
      v.text = fixed(v.number, f.decimals);
    } else if (f.type == data::kDateField) {
      const Date d = r.date(i);
      if (!d.empty()) {
        // The eight digits are split by position: 20240315 becomes 2024-03-15.
        const std::string t = d.to_dbf();
        v.text = t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2);
      }
    } else {
      v.text = cp437_to_utf8_text(trim_right(r.raw(i)));
    }
  }
}

// An index that the program would rebuild on opening (its table was
// changed without it) cannot be read from a folder opened for reading.
Status unusable_index(const std::string& index, const Status& why) {
  return Status::Corrupt("the index " + index + ".ntx cannot be used (" + why.message() +
                         "); claimwright-tool check --repair rebuilds it");
}

}  // namespace

// Everything that must be opened or looked up comes before sink.begin, so a missing estimate, an
// unusable index or a missing field is reported before the sink has received anything.
Status read_estimate_export(DataSession& session, const std::string& number, EstimateSink& sink) {
  const std::string upper = data::to_upper(number);
  std::string name;
  CW_RETURN_IF_ERROR(data::estimate_file_name(upper, &name));
  EstimateHead head;
  head.number = name;
  const data::TableEnv& env = session.areas().env();

  // The register record, found as the reports find it: by the whole
  // 8-character number (the first in key order, in a folder in use the
  // first by record number, as equal keys are ordered).
  const std::string wanted = fit_text(upper, 8);
  // Shared by both ways of reading the register. It is also called when no record was found, so
  // the identification still lists every register field.
  auto take_register = [&](const data::Record& r) {
    values_of(r, &head.identification);
    head.register_figures = figures::register_figures(r);
  };
  if (session.in_use()) {
    std::unique_ptr<CommittedTable> reg;
    CW_RETURN_IF_ERROR(CommittedTable::open(session, "ES_IDENT", &reg));
    const int est_no = reg->layout().find("EST_NO");
    if (est_no < 0) return Status::Corrupt("ES_IDENT.dbf has no field EST_NO");
    std::string bytes;
    for (uint32_t recno = 1; recno <= reg->record_count() && !head.registered; ++recno) {
      CW_RETURN_IF_ERROR(reg->read(recno, &bytes));
      const data::Record r(reg->layout(), bytes);
      // Once this is true the loop condition stops the scan before another read, so bytes still
      // holds the matching record afterwards.
      head.registered = !r.deleted() && r.raw(est_no) == wanted;
    }
    // Without a match bytes holds the last record read, or nothing if the table is empty, so a
    // blank record takes its place.
    if (!head.registered) bytes = reg->layout().blank_record();
    take_register(data::Record(reg->layout(), bytes));
  } else {
    std::unique_ptr<data::Table> reg;
    CW_RETURN_IF_ERROR(data::Table::open(env, "ES_IDENT", true, &reg));
    Status st = reg->attach_index("Es_estx");
    if (!st.ok()) return unusable_index("Es_estx", st);
    bool found = false;
    CW_RETURN_IF_ERROR(reg->seek(wanted, &found));
    head.registered = found;
    take_register(reg->record());  // blank at the end
  }

  auto no_estimate = [&] {
    return Status::NotFound("there is no estimate " + name + " (no file " + name + ".dbf in " + session.data_folder() +
                            ")");
  };
  // Exactly one of these two is set from here on. The code below tests committed to know which.
  std::unique_ptr<data::Table> lines;
  std::unique_ptr<CommittedTable> committed;
  if (session.in_use()) {
    Status st = CommittedTable::open(session, name, &committed);
    // Only a missing table becomes the message about the estimate. Other failures keep their own
    // status.
    if (st.code() == Status::Code::kNotFound) return no_estimate();
    CW_RETURN_IF_ERROR(st);
  } else {
    Status st = data::Table::open(env, name, true, &lines);
    if (st.code() == Status::Code::kNotFound) return no_estimate();
    CW_RETURN_IF_ERROR(st);
    // The index of an estimate has the same name as its table.
    st = lines->attach_index(name);
    if (!st.ok()) return unusable_index(name, st);
  }

  figures::LineFields fields;
  CW_RETURN_IF_ERROR(figures::LineFields::of(committed ? committed->layout() : lines->layout(), name, &fields));
  CW_RETURN_IF_ERROR(sink.begin(head));
  // The overhead and profit percentages and the deductible go in at the start, as the summary
  // taken at the end depends on them.
  figures::EstimateFigures figures(head.register_figures);
  ExportLine out;
  auto visit = [&](const data::Record& r) {
    // A phase is known to be over only when a line of the next one arrives, so its totals go to
    // the sink before that line. With lines in phases A, A, B, the third call hands back A's
    // totals, and finish later gives those of B.
    figures::LineStep step = figures.add(fields.read(r));
    if (step.ended) CW_RETURN_IF_ERROR(sink.phase(*step.ended));
    values_of(r, &out.fields);
    out.amounts = step.amounts;
    return sink.line(out);
  };
  if (committed) {
    // No index is attached here. The order comes from the key kEstimateKey, and the same visit
    // serves both ways of reading.
    CW_RETURN_IF_ERROR(committed->for_each_in_key_order(data::kEstimateKey, visit));
  } else {
    CW_RETURN_IF_ERROR(lines->for_each([&](data::Table& t) { return visit(t.record()); }));
  }
  // No further line comes to end the last phase, so it is collected here. An estimate without
  // lines still reaches sink.end.
  if (auto last = figures.finish()) CW_RETURN_IF_ERROR(sink.phase(*last));
  return sink.end(figures.summary());
}

const std::vector<std::string>& line_columns() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid. The names come from the program's own layout, not from the table being read.
  static const std::vector<std::string> kColumns = [] {
    std::vector<std::string> c;
    for (const auto& f : data::estimate_layout().fields()) c.push_back(lower(f.name));
    return c;
  }();
  return kColumns;
}

namespace {

std::string phase_text(const std::string& cp437) { return cp437_to_utf8_text(trim_right(cp437)); }

// Rows go through the CSV writer and out in pieces.
class CsvEstimateWriter final : public EstimateSink {
 public:
  explicit CsvEstimateWriter(OutputStream& out) : out_(out) {
    const auto& columns = line_columns();
    header_ = {"record", "field", "value"};
    header_.insert(header_.end(), columns.begin(), columns.end());
    for (const char* a : {"replacement", "depreciation", "acv"}) header_.push_back(a);
    // The amounts are the last three columns. With 20 line columns the header has 3 + 20 + 3 = 26
    // cells and the amounts begin at 23.
    amounts_ = header_.size() - 3;
    row_.resize(header_.size());
  }

  Status begin(const EstimateHead& head) override {
    // Kept for the overhead and profit percentages, which end writes out.
    head_ = head;
    csv_.row(header_);
    for (const ExportValue& v : head.identification) {
      start("identification");
      row_[1] = v.name;
      row_[2] = v.text;
      CW_RETURN_IF_ERROR(put());
    }
    return Status::Ok();
  }

  Status line(const ExportLine& l) override {
    start("line");
    // Only the number of fields is compared, which is enough because all lines of an estimate come
    // from one table. A field that line_columns() does not have gets kNoColumn and is left out of
    // the row.
    if (where_.size() != l.fields.size()) {  // the table's fields by name, found once
      where_.clear();
      for (const ExportValue& v : l.fields) where_.push_back(column(v.name));
    }
    for (size_t i = 0; i < l.fields.size(); ++i)
      if (where_[i] != kNoColumn) row_[where_[i]] = l.fields[i].text;
    put_amounts(l.amounts);
    return put();
  }

  Status phase(const figures::PhaseRun& p) override {
    phases_.push_back(p);  // the phase rows follow the lines: a few per estimate
    return Status::Ok();
  }

  Status end(const figures::SummaryFigures& f) override {
    for (const figures::PhaseRun& p : phases_) {
      start("phase");
      // The result is used directly as an index, so the line layout must have the fields phase and
      // phasedesc.
      row_[column("phase")] = phase_text(p.phase);
      row_[column("phasedesc")] = phase_text(p.description);
      put_amounts(p.total);
      CW_RETURN_IF_ERROR(put());
    }
    start("total");
    put_amounts(f.grand);
    CW_RETURN_IF_ERROR(put());
    // The figures below the totals stand in the ACV column, as the summary
    // prints them; overhead, profit and deductible give their source in
    // `field` and `value`.
    auto figure = [&](const char* record, const char* field, const std::string& value, Money amount) {
      start(record);
      row_[1] = field;
      row_[2] = value;
      row_[amounts_ + 2] = cents(amount);
      return put();
    };
    CW_RETURN_IF_ERROR(figure("overhead", "overhead", percent_text(head_.register_figures.overhead_percent), f.overhead));
    CW_RETURN_IF_ERROR(figure("profit", "profit", percent_text(head_.register_figures.profit_percent), f.profit));
    CW_RETURN_IF_ERROR(figure("subtotal", "", "", f.subtotal));
    CW_RETURN_IF_ERROR(figure("deductible", "deduct", cents(f.deductible), f.deductible));
    CW_RETURN_IF_ERROR(figure("net", "", "", f.net));
    // Writes the rows still waiting below the kFlushAt limit. Without it the end of the export
    // would be lost.
    return flush();
  }

 private:
  // Must equal the number of header cells before the line columns: record, field and value.
  static constexpr size_t kFirstLineColumn = 3;
  static constexpr size_t kFlushAt = 1 << 16;
  static constexpr size_t kNoColumn = SIZE_MAX;

  void start(const char* record) {
    // The cells are emptied but the row keeps its length, so nothing from the row before shows up
    // in columns this kind of row does not fill.
    for (auto& f : row_) f.clear();
    row_[0] = record;
  }
  void put_amounts(const LineAmounts& a) {
    row_[amounts_] = cents(a.replacement);
    row_[amounts_ + 1] = cents(a.depreciation);
    row_[amounts_ + 2] = cents(a.acv);
  }
  size_t column(const std::string& name) const {
    const auto& columns = line_columns();
    for (size_t i = 0; i < columns.size(); ++i)
      if (columns[i] == name) return kFirstLineColumn + i;
    return kNoColumn;
  }
  Status put() {
    csv_.row(row_);
    // The limit is checked after a whole row, so a piece ends between rows and may be somewhat
    // larger than 65536 bytes.
    return csv_.text().size() >= kFlushAt ? flush() : Status::Ok();
  }
  Status flush() {
    Status st = out_.write(csv_.text());
    // Cleared whether or not the write succeeded. The returned status is what stops the export.
    csv_.clear();
    return st;
  }

  OutputStream& out_;
  CsvWriter csv_;
  std::vector<std::string> header_, row_;
  size_t amounts_ = 0;
  std::vector<size_t> where_;  // the column of each field of the lines
  EstimateHead head_;
  std::vector<figures::PhaseRun> phases_;
};

// The ordered type keeps the fields in table order. Numbers become JSON numbers, while texts and
// dates become strings, with an empty date as "".
nlohmann::ordered_json object_of(const std::vector<ExportValue>& values) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  for (const ExportValue& v : values) {
    if (v.type == data::kNumericField) {
      o[v.name] = v.number;
    } else {
      o[v.name] = v.text;
    }
  }
  return o;
}

// Amounts as the reports print them, to the cent: the nearest double,
// which JSON writes as the decimal amount (133.5).
double money(Money v) { return v.to_double(); }

void put_amounts(nlohmann::ordered_json& o, const LineAmounts& a) {
  o["replacement"] = money(a.replacement);
  o["depreciation"] = money(a.depreciation);
  o["acv"] = money(a.acv);
}

// The document's frame written by hand around each line's object, so the
// lines never stand in memory together.
class JsonEstimateWriter final : public EstimateSink {
 public:
  explicit JsonEstimateWriter(OutputStream& out) : out_(out) {}

  Status begin(const EstimateHead& head) override {
    head_ = head;
    // The lines array is opened here and closed only by end, so the output is whole JSON only
    // after end has run.
    std::string s = "{\n  \"estimate\": " + nlohmann::ordered_json(head.number).dump() +
                    ",\n  \"registered\": " + (head.registered ? "true" : "false") +
                    ",\n  \"identification\": " + object_of(head.identification).dump() + ",\n  \"lines\": [";
    return out_.write(s);
  }

  Status line(const ExportLine& l) override {
    nlohmann::ordered_json o = object_of(l.fields);
    put_amounts(o, l.amounts);
    // The comma is written before each line but the first, so the writer need not know which line
    // is the last.
    text_ = first_ ? "\n    " : ",\n    ";
    first_ = false;
    text_ += o.dump();
    return out_.write(text_);
  }

  Status phase(const figures::PhaseRun& p) override {
    // A list of pairs that each begin with a string becomes an object, not an array.
    nlohmann::ordered_json o{{"phase", phase_text(p.phase)}, {"phasedesc", phase_text(p.description)}};
    put_amounts(o, p.total);
    phases_.push_back(std::move(o));
    return Status::Ok();
  }

  Status end(const figures::SummaryFigures& f) override {
    nlohmann::ordered_json summary;
    put_amounts(summary, f.grand);
    // Rounded to two decimals through Money, so the percentages match those in the CSV.
    summary["overhead_percent"] = money(Money::of(head_.register_figures.overhead_percent));
    summary["overhead"] = money(f.overhead);
    summary["profit_percent"] = money(Money::of(head_.register_figures.profit_percent));
    summary["profit"] = money(f.profit);
    summary["subtotal"] = money(f.subtotal);
    summary["deductible"] = money(f.deductible);
    summary["net"] = money(f.net);
    // If no line came, first_ is still true and the array closes at once as []. Otherwise the
    // bracket goes on a line of its own.
    std::string s = first_ ? "],\n  \"phases\": [" : "\n  ],\n  \"phases\": [";
    for (size_t i = 0; i < phases_.size(); ++i) s += (i ? ",\n    " : "\n    ") + phases_[i].dump();
    s += phases_.empty() ? "]" : "\n  ]";
    s += ",\n  \"summary\": " + summary.dump() + "\n}\n";
    return out_.write(s);
  }

 private:
  OutputStream& out_;
  EstimateHead head_;
  bool first_ = true;
  std::string text_;
  std::vector<nlohmann::ordered_json> phases_;
};

}  // namespace

// Both writers keep only a reference to out, which must outlive them.
std::unique_ptr<EstimateSink> csv_estimate_writer(OutputStream& out) { return std::make_unique<CsvEstimateWriter>(out); }
std::unique_ptr<EstimateSink> json_estimate_writer(OutputStream& out) {
  return std::make_unique<JsonEstimateWriter>(out);
}

}  // namespace cw::tool
