/*
 * Turns CSV rows into checked price list rows, loads such rows into the cost code table and reads
 * the table back in key order. Parsing touches no table: it gathers messages about what it
 * refuses, and its rows are fit for the import only when there are none. The width that
 * cost_code_width finds in the table reaches the parser through its checks, so it has to be
 * fetched before parsing. The import builds every new record in memory, then rewrites the table
 * and last its index.
 */
#include "tool/cost_codes.h"

#include <cctype>
#include <map>
#include <memory>
#include <optional>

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

constexpr const char* kTable = "ES_COSTH";
constexpr const char* kIndex = "Es_costx";
constexpr const char* kKey = "Costcode";

// One description of the columns for both the parser and the check of the table's fields. A
// max_length of 0 is also what marks the numeric column.
struct Column {
  const char* name;  // the header's name and the table's field
  const char* label;  // for messages
  size_t max_length;  // 0 for the unit cost
};
// The order matters: it is that of a file without a header, index 2 is the column that may also be
// called "description", and the first four match the `texts` array in the parser.
constexpr Column kColumns[] = {
    {"COSTCODE", "cost code", 4}, {"TRADE", "trade", 2},         {"DESCRIPT", "description", 40},
    {"UNIT", "unit", 3},          {"UNITCOST", "unit cost", 0},
};
constexpr size_t kColumnCount = std::size(kColumns);

// Takes off only blanks, the padding of a character field; a tab at the end stays and counts
// towards the length.
std::string trim_right(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

// A unit cost as a spreadsheet writes it: optional sign, digits with at most
// two decimals after a point; blanks around it allowed.
std::optional<double> parse_unit_cost(std::string_view text, std::string* why) {
  const std::string t = trim(text);
  size_t i = 0;
  // The sign is skipped only for the check; it stays in `t`, which is converted whole at the end.
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  size_t digits = 0, decimals = 0;
  bool point = false;
  std::string significant_decimals;
  for (; i < t.size(); ++i) {
    if (t[i] >= '0' && t[i] <= '9') {
      point ? ++decimals : ++digits;
      if (point) significant_decimals += t[i];
    } else if (t[i] == '.' && !point) {
      point = true;
    } else {
      *why = "is not a number (digits with a point for the cents)";
      return std::nullopt;
    }
  }
  // A lone sign or point gets this far without a digit and is refused here, while "5." and ".5"
  // pass.
  if (digits + decimals == 0) {
    *why = t.empty() ? "is empty" : "is not a number";
    return std::nullopt;
  }
  while (!significant_decimals.empty() && significant_decimals.back() == '0') significant_decimals.pop_back();
  // Zeros at the end do not count: "12.500" passes as 12.5, "12.505" is refused.
  if (significant_decimals.size() > 2) {
    *why = "has more than two decimals";
    return std::nullopt;
  }
  return data::parse_number_text(t);
}

// One cell reading costcode, in any letter case, is enough. A header that lacks other columns is
// thus reported as an incomplete header and not read as a row of data.
bool is_header(const std::vector<std::string>& fields) {
  for (const auto& f : fields)
    if (data::equals_ignore_case(trim(f), "costcode")) return true;
  return false;
}

// False for an empty text, so an empty code is never padded or measured.
bool all_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

void parse_price_list(std::string_view csv_text, std::vector<CostCodeRow>* rows, std::vector<std::string>* problems,
                      PriceListMode mode, const PriceListChecks& checks) {
  rows->clear();
  problems->clear();
  std::vector<CsvRow> csv;
  Status st = read_csv(csv_text, &csv);
  // A CSV error leaves a single problem and no rows, even if rows before it were read well.
  if (!st.ok()) {
    problems->push_back(st.message());
    return;
  }
  parse_price_list_rows(csv, rows, problems, mode, checks);
}

void parse_price_list_rows(const std::vector<CsvRow>& csv, std::vector<CostCodeRow>* rows,
                           std::vector<std::string>* problems, PriceListMode mode, const PriceListChecks& checks) {
  rows->clear();
  problems->clear();
  // Which CSV field holds each column.
  size_t where[kColumnCount] = {0, 1, 2, 3, 4};
  // Doubles as the flag for a header: 1 when there is one to skip, 0 when the fields must stand in
  // the fixed order.
  size_t first = 0;
  if (!csv.empty() && is_header(csv[0].fields)) {
    first = 1;
    for (size_t c = 0; c < kColumnCount; ++c) {
      size_t found = SIZE_MAX;
      // The search runs to the end, so a name that occurs twice is taken from its last place.
      for (size_t f = 0; f < csv[0].fields.size(); ++f) {
        const std::string name = trim(csv[0].fields[f]);
        if (data::equals_ignore_case(name, kColumns[c].name) ||
            (c == 2 && data::equals_ignore_case(name, "description")))
          found = f;
      }
      if (found == SIZE_MAX) {
        std::string column = kColumns[c].name;
        for (char& ch : column) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        problems->push_back("line " + std::to_string(csv[0].line) + ": the header has no column " + column);
        continue;
      }
      where[c] = found;
    }
    // The loop above names every missing column before giving up. Going on would read those
    // columns from their default places.
    if (!problems->empty()) return;
  }
  // With a header, a row must reach the rightmost column used: columns at 0, 1, 2, 3 and 6 need 7
  // fields, and further ones are ignored. Without a header it must have exactly five.
  size_t wanted_fields = 0;
  for (size_t c = 0; c < kColumnCount; ++c) wanted_fields = std::max(wanted_fields, where[c] + 1);
  std::map<std::string, size_t> seen;  // cost code -> line
  for (size_t r = first; r < csv.size(); ++r) {
    const CsvRow& in = csv[r];
    const std::string at = "line " + std::to_string(in.line) + ": ";
    if (in.fields.size() < wanted_fields || (first == 0 && in.fields.size() != kColumnCount)) {
      problems->push_back(at + "expected " + std::to_string(first == 0 ? kColumnCount : wanted_fields) +
                          " fields (costcode, trade, descript, unit, unitcost), found " +
                          std::to_string(in.fields.size()));
      continue;
    }
    CostCodeRow row;
    row.line = in.line;
    // Indexed like kColumns. The unit cost has no entry and needs none, since its branch continues
    // before the array is used.
    std::string* texts[] = {&row.costcode, &row.trade, &row.descript, &row.unit};
    // A bad field does not end the loop, so one pass reports all the bad fields of a row.
    bool good = true;
    for (size_t c = 0; c < kColumnCount; ++c) {
      const std::string& field = in.fields[where[c]];
      if (kColumns[c].max_length == 0) {
        std::string why;
        auto v = parse_unit_cost(field, &why);
        std::string stored;
        // The number is formatted only to see whether it fits; `stored` is not used. Nine places
        // less the point and two decimals leave six digits before the point.
        if (v && !data::format_number_field(*v, data::FieldDef{"UNITCOST", data::kNumericField, 9, 2}, &stored).ok())
          why = "does not fit the 9.2 field (at most 999999.99)", v.reset();
        if (!v) {
          problems->push_back(at + "the unit cost \"" + safe_for_terminal(field) + "\" " + why);
          good = false;
        } else {
          row.unitcost = *v;
        }
        continue;
      }
      std::string cp437;
      size_t bad = 0;
      char32_t bad_cp = 0;
      // The formula guard comes off before the text is measured, so the apostrophe in '=A1 does
      // not count towards the length.
      if (!utf8_to_cp437_text(csv_text_value(field), &cp437, &bad, &bad_cp)) {
        problems->push_back("line " + std::to_string(in.line) + ", column " + std::to_string(where[c] + 1) + ": the " +
                            kColumns[c].label + " has " +
                            (bad_cp == 0xFFFD ? std::string("bytes that are not UTF-8")
                                              : describe_character(bad_cp) + ", a character that code page 437 cannot hold") +
                            " (character " + std::to_string(bad) + " of the field)");
        good = false;
        continue;
      }
      cp437 = trim_right(cp437);
      // Measured after the conversion, where a character is one byte as in the table: an é takes
      // two bytes in UTF-8 but one here.
      if (cp437.size() > kColumns[c].max_length) {
        problems->push_back(at + "the " + kColumns[c].label + " \"" + cp437_to_utf8_text(cp437) + "\" is longer than " +
                            std::to_string(kColumns[c].max_length) + " characters");
        good = false;
        continue;
      }
      *texts[c] = cp437;
    }
    // A refused row is not entered in `seen`, so a later row with the same code is not called a
    // duplicate of it.
    if (!good) continue;
    if (row.costcode.empty()) {
      problems->push_back(at + "the cost code is empty");
      continue;
    }
    // With a width of 4, the code 150 is refused and 0150 suggested, while A12 passes because it
    // is not all digits. A width of 0 switches the test off, as no size is below it.
    if (all_digits(row.costcode) && row.costcode.size() < checks.code_width) {
      if (!checks.pad_codes) {
        const std::string padded = std::string(checks.code_width - row.costcode.size(), '0') + row.costcode;
        problems->push_back(at + "the cost code " + row.costcode + " is shorter than the table's codes of " +
                            std::to_string(checks.code_width) + " digits (" + padded + " shortened to " +
                            row.costcode + " by a spreadsheet?); --pad-codes pads such codes with zeros");
        continue;
      }
    }
    auto [it, inserted] = seen.emplace(row.costcode, row.line);
    if (!inserted && mode == PriceListMode::kMerge) {
      problems->push_back(at + "the cost code \"" + cp437_to_utf8_text(row.costcode) + "\" is already on line " +
                          std::to_string(it->second));
      continue;
    }
    rows->push_back(std::move(row));
  }
  if (!checks.pad_codes) return;
  // Padding, to the table's width or else to the file's longest all-digit
  // code; a code that meets another once padded is a duplicate.
  size_t width = checks.code_width;
  // Without a width from the table, 150 and 0245 in the file give 4, and 150 becomes 0150.
  if (width == 0)
    for (const CostCodeRow& r : *rows)
      if (all_digits(r.costcode)) width = std::max(width, r.costcode.size());
  // A second map is needed because 150 and 0150 were different codes to `seen` and meet only once
  // padded.
  std::map<std::string, size_t> padded;  // cost code -> line
  for (CostCodeRow& r : *rows) {
    if (all_digits(r.costcode) && r.costcode.size() < width)
      r.costcode = std::string(width - r.costcode.size(), '0') + r.costcode;
    // A duplicate found here stays in *rows; only the entry in *problems tells the caller that the
    // list is bad.
    auto [it, inserted] = padded.emplace(r.costcode, r.line);
    if (!inserted && mode == PriceListMode::kMerge)
      problems->push_back("line " + std::to_string(r.line) + ": the cost code \"" + cp437_to_utf8_text(r.costcode) +
                          "\" (padded with zeros) is already on line " + std::to_string(it->second));
  }
}

namespace {

// The table's fields must hold what the rows were checked for.
Status check_fields(const data::TableLayout& layout) {
  // Runs before the import builds any record, so a table with other fields is refused unchanged.
  for (const Column& c : kColumns) {
    const int i = layout.find(c.name);
    const char type = c.max_length == 0 ? data::kNumericField : data::kCharField;
    if (i < 0 || layout.field(i).type != type)
      return Status::Invalid(std::string("ES_COSTH.dbf has no ") + c.label + " field " + c.name + " of type " + type);
    if (c.max_length > 0 && static_cast<size_t>(layout.field(i).width) < c.max_length)
      return Status::Invalid(std::string("ES_COSTH.dbf: the field ") + c.name + " is narrower than " +
                             std::to_string(c.max_length) + " characters");
  }
  return Status::Ok();
}

// Sets only the price list's five fields. In a draft made from an existing record, the other
// fields keep what they held.
Status fill(const CostCodeRow& row, data::RecordDraft* draft) {
  CW_RETURN_IF_ERROR(draft->set("COSTCODE", row.costcode));
  CW_RETURN_IF_ERROR(draft->set("TRADE", row.trade));
  CW_RETURN_IF_ERROR(draft->set("DESCRIPT", row.descript));
  CW_RETURN_IF_ERROR(draft->set("UNIT", row.unit));
  return draft->set("UNITCOST", row.unitcost);
}

}  // namespace

// Expects rows that passed the parser in the same mode. Nothing is written until all records are
// built, so an error before the rewrite leaves the table as it was.
Status import_price_list(DataSession& session, const std::vector<CostCodeRow>& rows, PriceListMode mode,
                         ImportResult* result) {
  *result = ImportResult{};
  std::unique_ptr<data::Table> table;
  CW_RETURN_IF_ERROR(data::Table::open(session.areas().env(), kTable, false, &table));
  const data::TableLayout& layout = table->layout();
  CW_RETURN_IF_ERROR(check_fields(layout));
  const int code_field = layout.find("COSTCODE");

  std::vector<std::string> records;
  if (mode == PriceListMode::kMerge) {
    std::map<std::string, size_t> position;  // cost code -> row of the file
    // Relies on the parser refusing duplicates for a merge: of two rows with one code the map
    // would keep the last, and the other would be added below as a new record.
    for (size_t i = 0; i < rows.size(); ++i) position[rows[i].costcode] = i;
    std::vector<bool> used(rows.size(), false);
    std::string bytes;
    for (uint32_t r = 1; r <= table->record_count(); ++r) {
      CW_RETURN_IF_ERROR(table->read_record(r, &bytes));
      data::Record rec(layout, bytes);
      if (rec.deleted()) continue;  // removed at the program's next pack anyway
      auto it = position.find(trim_right(rec.text(code_field)));
      // The table may hold a code more than once. Each such record is updated, but the row counts
      // once in `updated`. A record whose code is not in the file is kept unchanged.
      if (it != position.end()) {
        data::RecordDraft draft(layout, bytes, kTable);
        CW_RETURN_IF_ERROR(fill(rows[it->second], &draft));
        bytes = draft.bytes();
        if (!used[it->second]) ++result->updated;
        used[it->second] = true;
      }
      records.push_back(bytes);
    }
    // Rows that matched no record go after the table's own records, in the order of the file.
    for (size_t i = 0; i < rows.size(); ++i) {
      if (used[i]) continue;
      data::RecordDraft fresh = data::RecordDraft::blank(layout, kTable);
      CW_RETURN_IF_ERROR(fill(rows[i], &fresh));
      records.push_back(fresh.bytes());
      ++result->added;
    }
  } else {
    // Counts all the records of the old table, those marked deleted included.
    result->removed = table->record_count();
    for (const auto& row : rows) {
      data::RecordDraft fresh = data::RecordDraft::blank(layout, kTable);
      CW_RETURN_IF_ERROR(fill(row, &fresh));
      records.push_back(fresh.bytes());
    }
    result->added = rows.size();
  }
  CW_RETURN_IF_ERROR(table->rewrite(records));
  // Has to follow the rewrite: an index refers to records by number, and the numbers shift when
  // deleted records are left out.
  CW_RETURN_IF_ERROR(table->build_index(kKey, kIndex));
  result->total = table->record_count();
  // The status of the close is passed on, so a failure at this last step fails the import too.
  return table->close();
}

Status cost_code_width(DataSession& session, size_t* width) {
  *width = 0;
  std::unique_ptr<data::Table> table;
  CW_RETURN_IF_ERROR(data::Table::open(session.areas().env(), kTable, true, &table));
  const int code = table->layout().find("COSTCODE");
  // A table without the field gives width 0 and no error here; the import refuses such a table in
  // check_fields.
  if (code < 0) return Status::Ok();
  size_t found = 0;
  bool one_width = true;
  CW_RETURN_IF_ERROR(table->scan([&](const data::Record& r) {
    const std::string c = trim_right(r.text(code));
    if (!all_digits(c)) return Status::Ok();
    // Each all-digit code is compared with the one before it, and a single difference settles it:
    // lengths 4, 4, 2 give width 0. Codes with other characters are passed over.
    if (found != 0 && c.size() != found) one_width = false;
    found = c.size();
    return Status::Ok();
  }));
  // A width of 1 is reported as 0, since no code could be shorter than one digit.
  if (one_width && found > 1) *width = found;
  return Status::Ok();
}

Status read_cost_codes(DataSession& session, std::vector<CostCodeRow>* rows) {
  rows->clear();
  // Shared by both ways of reading below, so a row looks the same whichever is taken. `line` keeps
  // its 0, as there is no CSV line.
  auto take = [&](const data::Record& rec) {
    CostCodeRow row;
    row.costcode = trim_right(rec.text("COSTCODE"));
    row.trade = trim_right(rec.text("TRADE"));
    row.descript = trim_right(rec.text("DESCRIPT"));
    row.unit = trim_right(rec.text("UNIT"));
    row.unitcost = rec.number("UNITCOST");
    rows->push_back(std::move(row));
    return Status::Ok();
  };
  if (session.in_use()) {  // the committed records, in the index's order
    std::unique_ptr<CommittedTable> committed;
    CW_RETURN_IF_ERROR(CommittedTable::open(session, kTable, &committed));
    return committed->for_each_in_key_order(kKey, take);
  }
  std::unique_ptr<data::Table> table;
  CW_RETURN_IF_ERROR(data::Table::open(session.areas().env(), kTable, true, &table));
  // This way depends on the index file for its order, so an index that cannot be attached ends the
  // read with advice to repair it, and the rows are not returned in record order instead.
  Status st = table->attach_index(kIndex);
  if (!st.ok())
    return Status::Corrupt("the index " + std::string(kIndex) + ".ntx cannot be used (" + st.message() +
                           "); claimwright-tool check --repair rebuilds it");
  return table->for_each([&](data::Table& t) { return take(t.record()); });
}

}  // namespace cw::tool
