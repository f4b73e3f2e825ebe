#include "tool/estimate_export.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <memory>

#include "base/money.h"
#include "base/number_format.h"
#include "base/text.h"
#include "data/file_name.h"
#include "data/layouts.h"
#include "data/record.h"
#include "data/table.h"
#include "tool/csv_file.h"
#include "tool/text_encoding.h"

namespace cw::tool {

namespace {

using data::Status;

std::string trim_right(std::string_view s) {
  const size_t end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(s.substr(0, end + 1));
}

std::string fixed(double v, int decimals) {
  std::string s = str_number(v, 24, decimals);
  return s.substr(s.find_first_not_of(' '));
}

std::string cents(Money v) { return v.text(); }

// A percentage with its field's two decimals.
std::string percent_text(const Decimal& d) { return cents(Money::of(d)); }

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::vector<ExportValue> values_of(const data::Record& r) {
  std::vector<ExportValue> out;
  const data::TableLayout& layout = r.layout();
  for (int i = 0; i < layout.field_count(); ++i) {
    const data::FieldDef& f = layout.field(i);
    ExportValue v{lower(f.name), f.type, {}, 0};
    if (f.type == data::kNumericField) {
      v.number = r.number(i);
      v.text = fixed(v.number, f.decimals);
    } else if (f.type == data::kDateField) {
      const Date d = r.date(i);
      if (!d.empty()) {
        const std::string t = d.to_dbf();
        v.text = t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2);
      }
    } else {
      v.text = cp437_to_utf8_text(trim_right(r.raw(i)));
    }
    out.push_back(std::move(v));
  }
  return out;
}

// An index that the program would rebuild on opening (its table was
// changed without it) cannot be read from a folder opened for reading.
Status unusable_index(const std::string& index, const Status& why) {
  return Status::Corrupt("the index " + index + ".ntx cannot be used (" + why.message() +
                         "); claimwright-tool check --repair rebuilds it");
}

}  // namespace

Status read_estimate_export(DataSession& session, const std::string& number, EstimateExport* out) {
  *out = EstimateExport{};
  const std::string upper = data::to_upper(number);
  std::string name;
  CW_RETURN_IF_ERROR(data::estimate_file_name(upper, &name));
  out->number = name;
  const data::TableEnv& env = session.areas().env();

  // The register record, found as the reports find it: by the whole
  // 8-character number.
  {
    std::unique_ptr<data::Table> reg;
    CW_RETURN_IF_ERROR(data::Table::open(env, "ES_IDENT", true, &reg));
    Status st = reg->attach_index("Es_estx");
    if (!st.ok()) return unusable_index("Es_estx", st);
    bool found = false;
    CW_RETURN_IF_ERROR(reg->seek(fit_text(upper, 8), &found));
    out->registered = found;
    out->identification = values_of(reg->record());  // blank at the end
    out->register_figures = figures::register_figures(reg->record());
  }

  std::unique_ptr<data::Table> lines;
  Status st = data::Table::open(env, name, true, &lines);
  if (st.code() == Status::Code::kNotFound)
    return Status::NotFound("there is no estimate " + name + " (no file " + name + ".dbf in " + session.data_folder() +
                            ")");
  CW_RETURN_IF_ERROR(st);
  st = lines->attach_index(name);
  if (!st.ok()) return unusable_index(name, st);

  figures::LineFields fields;
  CW_RETURN_IF_ERROR(figures::LineFields::of(lines->layout(), name, &fields));
  figures::EstimateFigures figures(out->register_figures);
  CW_RETURN_IF_ERROR(lines->for_each([&](data::Table& t) {
    const data::Record r = t.record();
    figures::LineStep step = figures.add(fields.read(r));
    if (step.ended) out->phases.push_back(std::move(*step.ended));
    out->lines.push_back(ExportLine{values_of(r), step.amounts});
    return Status::Ok();
  }));
  if (auto last = figures.finish()) out->phases.push_back(std::move(*last));
  out->figures = figures.summary();
  return Status::Ok();
}

namespace {

const std::vector<std::string>& line_columns() {
  static const std::vector<std::string> kColumns = [] {
    std::vector<std::string> c;
    for (const auto& f : data::estimate_layout().fields()) c.push_back(lower(f.name));
    return c;
  }();
  return kColumns;
}

std::string phase_text(const std::string& cp437) { return cp437_to_utf8_text(trim_right(cp437)); }

}  // namespace

std::string estimate_csv(const EstimateExport& e) {
  const auto& columns = line_columns();
  CsvWriter csv;
  std::vector<std::string> header{"record", "field", "value"};
  header.insert(header.end(), columns.begin(), columns.end());
  for (const char* a : {"replacement", "depreciation", "acv"}) header.push_back(a);
  csv.row(header);
  const size_t width = header.size();
  const size_t first_line_column = 3, amounts = width - 3;

  auto row = [&](const std::string& record) {
    std::vector<std::string> r(width);
    r[0] = record;
    return r;
  };
  auto put_amounts = [&](std::vector<std::string>& r, const LineAmounts& a) {
    r[amounts] = cents(a.replacement);
    r[amounts + 1] = cents(a.depreciation);
    r[amounts + 2] = cents(a.acv);
  };
  auto column = [&](const std::string& name) {
    for (size_t i = 0; i < columns.size(); ++i)
      if (columns[i] == name) return first_line_column + i;
    return first_line_column;
  };

  for (const ExportValue& v : e.identification) {
    auto r = row("identification");
    r[1] = v.name;
    r[2] = v.text;
    csv.row(r);
  }
  for (const ExportLine& l : e.lines) {
    auto r = row("line");
    for (const ExportValue& v : l.fields) r[column(v.name)] = v.text;
    put_amounts(r, l.amounts);
    csv.row(r);
  }
  for (const figures::PhaseRun& p : e.phases) {
    auto r = row("phase");
    r[column("phase")] = phase_text(p.phase);
    r[column("phasedesc")] = phase_text(p.description);
    put_amounts(r, p.total);
    csv.row(r);
  }
  const figures::SummaryFigures& f = e.figures;
  {
    auto r = row("total");
    put_amounts(r, f.grand);
    csv.row(r);
  }
  // The figures below the totals stand in the ACV column, as the summary
  // prints them; overhead, profit and deductible give their source in
  // `field` and `value`.
  auto figure = [&](const char* record, const char* field, const std::string& value, Money amount) {
    auto r = row(record);
    r[1] = field;
    r[2] = value;
    r[amounts + 2] = cents(amount);
    csv.row(r);
  };
  figure("overhead", "overhead", percent_text(e.register_figures.overhead_percent), f.overhead);
  figure("profit", "profit", percent_text(e.register_figures.profit_percent), f.profit);
  figure("subtotal", "", "", f.subtotal);
  figure("deductible", "deduct", cents(f.deductible), f.deductible);
  figure("net", "", "", f.net);
  return csv.text();
}

namespace {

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

}  // namespace

std::string estimate_json(const EstimateExport& e) {
  nlohmann::ordered_json doc;
  doc["estimate"] = e.number;
  doc["registered"] = e.registered;
  doc["identification"] = object_of(e.identification);
  nlohmann::ordered_json lines = nlohmann::ordered_json::array();
  for (const ExportLine& l : e.lines) {
    nlohmann::ordered_json o = object_of(l.fields);
    put_amounts(o, l.amounts);
    lines.push_back(std::move(o));
  }
  doc["lines"] = std::move(lines);
  nlohmann::ordered_json phases = nlohmann::ordered_json::array();
  for (const figures::PhaseRun& p : e.phases) {
    nlohmann::ordered_json o{{"phase", phase_text(p.phase)}, {"phasedesc", phase_text(p.description)}};
    put_amounts(o, p.total);
    phases.push_back(std::move(o));
  }
  doc["phases"] = std::move(phases);
  const figures::SummaryFigures& f = e.figures;
  nlohmann::ordered_json summary;
  put_amounts(summary, f.grand);
  summary["overhead_percent"] = money(Money::of(e.register_figures.overhead_percent));
  summary["overhead"] = money(f.overhead);
  summary["profit_percent"] = money(Money::of(e.register_figures.profit_percent));
  summary["profit"] = money(f.profit);
  summary["subtotal"] = money(f.subtotal);
  summary["deductible"] = money(f.deductible);
  summary["net"] = money(f.net);
  doc["summary"] = std::move(summary);
  return doc.dump(2) + "\n";
}

}  // namespace cw::tool
