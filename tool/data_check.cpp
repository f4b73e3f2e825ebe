#include "tool/data_check.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "data/dbf_file.h"
#include "data/file_name.h"
#include "data/key_expression.h"
#include "schema/layouts.h"
#include "data/ntx_index.h"
#include "data/record.h"
#include "data/table.h"
#include "tool/text_encoding.h"

namespace cw::tool {

namespace {

using data::Status;

constexpr uint32_t kChunkRecords = 1024;

// The entries of the data folder, listed once, found without regard to case
// by the rules of the data location: the exact spelling first, then the
// first in byte order.
class FolderEntries {
 public:
  FolderEntries(data::FileSystem& fs, const std::string& folder) : folder_(folder) {
    std::vector<std::string> names;
    if (!fs.list(folder, &names).ok()) return;
    std::sort(names.begin(), names.end());
    for (auto& n : names) by_upper_[data::to_upper(n)].push_back(n);
  }

  // The name in the folder, if there is one.
  std::optional<std::string> find(const std::string& name) const {
    auto it = by_upper_.find(data::to_upper(name));
    if (it == by_upper_.end()) return std::nullopt;
    for (const auto& n : it->second)
      if (n == name) return n;
    return it->second.front();
  }
  std::string path(const std::string& entry) const { return data::join_path(folder_, entry); }

  // Base names of the .dbf files, upper case, in order.
  std::vector<std::string> table_bases() const {
    std::vector<std::string> out;
    for (const auto& [upper, names] : by_upper_) {
      if (upper.size() > 4 && upper.compare(upper.size() - 4, 4, ".DBF") == 0)
        out.push_back(upper.substr(0, upper.size() - 4));
    }
    return out;
  }

 private:
  std::string folder_;
  std::map<std::string, std::vector<std::string>> by_upper_;
};

// What the check of one table found; the index check reads it.
struct TableFinding {
  bool present = false;
  bool whole = false;  // read to its end: its index can be checked against it
  bool foreign = false;  // a table of another program, found in the folder
  bool created = false;  // missing, and made empty by the repair
  std::string path;
  std::unique_ptr<data::DbfFile> dbf;
  uint32_t deleted = 0;
  uint32_t past_count = 0;  // whole records after the counted ones
};

// The fields the program reads from a table of this kind must be there
// with their types (widths may differ; values are fitted to them). "" when
// they are, else what is missing.
std::string missing_fields(const data::TableLayout& have, const data::TableLayout& expected) {
  const std::string field = data::first_missing_field(have, expected);
  return field.empty() ? "" : "lacks the field " + field + " (or holds it with another type)";
}

// What can be done about a table that is damaged itself.
std::string salvage_hint(const std::string& path) {
  return "; claimwright-tool salvage " + path + " copies its whole records into a new table";
}

std::string count_text(uint32_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

class Checker {
 public:
  Checker(DataSession& session, bool repair, const CheckObserver& observer)
      : session_(session),
        repair_(repair),
        observer_(observer),
        folder_(session.fs(), session.data_folder()) {}

  size_t run();

 private:
  void report(std::string file, std::string verdict, bool whole) {
    if (!whole) ++broken_;
    observer_.on_file(FileVerdict{std::move(file), std::move(verdict), whole});
  }
  void step() {
    ++done_;
    if (observer_.on_progress) observer_.on_progress(done_, total_);
  }

  void check_settings();
  // `extra` (may be empty) checks a table that read whole further; it
  // returns what is wrong, "" when nothing.
  TableFinding check_table(const std::string& base, const data::TableLayout& expected, const std::string& note,
                           const std::function<std::string(data::DbfFile&)>& extra = {});
  // A master table that is missing, made empty with its index (the repair
  // only: the program makes them only on a first start).
  TableFinding create_master(const data::MasterTable& m);
  void check_index(TableFinding& table, const std::string& table_base, const std::string& index_base,
                   const std::string& key_expr);
  // Compares the index with the one a rebuild would give; "" when they agree.
  std::string compare_index(TableFinding& table, const std::string& index_path, const std::string& key_expr);
  std::string check_sample();
  // The base names of the register's estimate files into *out; what is
  // wrong with the register's numbers, "" when nothing.
  std::string register_numbers(data::DbfFile& ident, std::vector<std::string>* out);

  DataSession& session_;
  bool repair_;
  const CheckObserver& observer_;
  FolderEntries folder_;
  size_t broken_ = 0;
  size_t done_ = 0;
  size_t total_ = 0;
};

void Checker::check_settings() {
  const std::string name = data::kSettingsFile;
  if (!session_.has_settings_file()) {
    report(name, "not there yet: the program asks for the settings when it next starts", true);
    return;
  }
  if (!session_.settings_status().ok()) {
    report(name, "damaged: " + session_.settings_status().message(), false);
    return;
  }
  const std::string problems = data::settings_problems(session_.settings_variables());
  report(name, problems.empty() ? "ok" : problems, problems.empty());
}

TableFinding Checker::check_table(const std::string& base, const data::TableLayout& expected,
                                  const std::string& note, const std::function<std::string(data::DbfFile&)>& extra) {
  TableFinding t;
  const std::string wanted = base + ".dbf";
  const auto entry = folder_.find(wanted);
  if (!entry) {
    report(wanted, "missing" + note, false);
    return t;
  }
  t.present = true;
  t.path = folder_.path(*entry);
  Status st = data::DbfFile::open(session_.fs(), t.path, false, session_.clock().today(), &t.dbf);
  if (!st.ok()) {
    report(*entry,
           (st.code() == Status::Code::kCorrupt ? "damaged: " + st.message() + salvage_hint(t.path)
                                                : "cannot be read: " + st.message()) +
               note,
           false);
    return t;
  }
  const data::TableLayout& layout = t.dbf->layout();
  const std::string fields = missing_fields(layout, expected);
  if (!fields.empty()) {
    if (!note.empty()) {
      // Found in the folder, not in the register: another program's table.
      t.foreign = true;
      report(*entry, "not an estimate file; not checked", true);
      return t;
    }
    report(*entry, "not a table the program can use: it " + fields, false);
    return t;
  }
  const uint32_t n = t.dbf->record_count();
  const size_t len = static_cast<size_t>(layout.record_length());
  std::string chunk;
  for (uint32_t first = 1; first <= n; first += kChunkRecords) {
    const uint32_t count = std::min(kChunkRecords, n - first + 1);
    st = t.dbf->read_records(first, count, &chunk);
    if (!st.ok()) {
      report(*entry, "cannot be read to its end: " + st.message() + note, false);
      return t;
    }
    for (uint32_t i = 0; i < count; ++i) {
      const char flag = chunk[i * len];
      if (flag == '*') {
        ++t.deleted;
      } else if (flag != ' ') {
        report(*entry,
               "damaged: record " + std::to_string(first + i) + " has no valid deletion mark" + salvage_hint(t.path) +
                   note,
               false);
        return t;
      }
    }
  }
  st = t.dbf->records_past_count(&t.past_count);
  if (!st.ok()) {
    report(*entry, "cannot be read to its end: " + st.message() + note, false);
    return t;
  }
  // In a folder the program has open, records past the count of a table it
  // is changing are its appends before their commit point.
  if (session_.in_use() && t.dbf->index_stale()) t.past_count = 0;
  std::string problems;
  if (t.past_count > 0) {
    // The program opens the table with its counted records and the next
    // append overwrites the others: say so before a repair builds on them.
    problems = "holds " + count_text(t.past_count, "whole record", "whole records") + " past its record count of " +
               std::to_string(n) +
               ": either a change cut off before its commit point (by a crash or a failed write) or a damaged "
               "record count; the program reads only the " + count_text(n, "counted record", "counted records");
  }
  if (extra) {
    const std::string problem = extra(*t.dbf);
    if (!problem.empty()) problems += (problems.empty() ? "" : "; ") + problem;
  }
  if (!problems.empty()) {
    report(*entry, problems + note, false);
    t.whole = true;  // readable to its end: its index can still be checked
    return t;
  }
  t.whole = true;
  std::string verdict = "ok (" + count_text(n, "record", "records");
  if (t.deleted > 0) verdict += ", " + count_text(t.deleted, "marked deleted", "marked deleted");
  report(*entry, verdict + ")" + note, true);
  return t;
}

TableFinding Checker::create_master(const data::MasterTable& m) {
  TableFinding t;
  const std::string wanted = std::string(m.table) + ".dbf";
  std::unique_ptr<data::Table> table;
  Status st = data::Table::create(session_.areas().env(), m.table, m.layout(), &table, /*index_to_follow=*/true);
  if (st.ok()) st = table->build_index(m.key_expr, m.index);
  if (st.ok()) st = table->close();
  if (!st.ok()) {
    report(wanted, "missing; could not be created: " + st.message(), false);
    return t;
  }
  report(wanted, "missing; created empty", true);
  t.created = true;
  return t;
}

std::string Checker::compare_index(TableFinding& table, const std::string& index_path, const std::string& key_expr) {
  std::unique_ptr<data::NtxIndex> idx;
  // Read only: a check changes nothing (and works on read-only media).
  Status st = data::NtxIndex::open(session_.fs(), index_path, &idx, /*writable=*/false);
  if (!st.ok()) return st.code() == Status::Code::kCorrupt ? "damaged" : "cannot be read: " + st.message();
  data::DbfFile& dbf = *table.dbf;
  if (idx->stamp() == 0 || idx->stamp() != dbf.stamp()) return "built for another table (or an older copy of it)";
  if (data::to_upper(idx->key_expr()) != data::to_upper(key_expr))
    return "ordered on \"" + cp437_to_utf8_text(idx->key_expr()) + "\" instead of \"" + key_expr + "\"";
  data::KeyExpression key;
  if (!data::KeyExpression::parse(key_expr, dbf.layout(), &key).ok() || key.key_length() != idx->key_len())
    return "its key length does not fit the table's fields";
  if (dbf.index_stale()) return "may have missed the last changes to its table (the program was interrupted)";
  if (idx->table_records() != dbf.record_count())
    return "describes " + count_text(idx->table_records(), "record", "records") + ", its table has " +
           std::to_string(dbf.record_count());
  if (!idx->check_integrity().ok()) return "damaged";

  // The keys a rebuild would index, by record number.
  const uint32_t n = dbf.record_count();
  std::vector<std::string> keys(n);
  const size_t len = static_cast<size_t>(dbf.layout().record_length());
  std::string chunk;
  for (uint32_t first = 1; first <= n; first += kChunkRecords) {
    const uint32_t count = std::min(kChunkRecords, n - first + 1);
    if (!dbf.read_records(first, count, &chunk).ok()) return "its table cannot be read";
    for (uint32_t i = 0; i < count; ++i)
      keys[first + i - 1] = key.key_of(data::Record(dbf.layout(), std::string_view(chunk).substr(i * len, len)));
  }
  // Every record once, under its own key, in (key, record) order.
  std::vector<bool> seen(n, false);
  uint32_t entries = 0, wrong = 0;
  std::string last_key;
  uint32_t last_recno = 0;
  if (!idx->first().ok()) return "damaged";
  while (!idx->eof()) {
    const std::string& k = idx->key();
    const uint32_t r = idx->recno();
    ++entries;
    if (r < 1 || r > n || seen[r - 1] || keys[r - 1] != k) {
      ++wrong;
    } else {
      seen[r - 1] = true;
    }
    if (entries > 1 && (k < last_key || (k == last_key && r <= last_recno))) ++wrong;
    last_key = k;
    last_recno = r;
    if (!idx->next().ok()) return "damaged";
  }
  if (wrong > 0 || entries != n)
    return "does not match its table (" + count_text(entries, "entry", "entries") + " for " +
           count_text(n, "record", "records") + ", " + std::to_string(wrong) + " out of place)";
  return "";
}

void Checker::check_index(TableFinding& table, const std::string& table_base, const std::string& index_base,
                          const std::string& key_expr) {
  const std::string wanted = index_base + ".ntx";
  const auto entry = folder_.find(wanted);
  std::string shown = entry ? *entry : wanted;
  if (table.foreign) return;
  if (table.created) {
    report(shown, "created with its table", true);
    return;
  }
  if (!table.whole) {
    report(shown, "not checked: its table " + table_base + ".dbf is not whole", false);
    return;
  }
  // In a folder the program has open, an index whose table it is changing
  // is brought up to date when the program closes the table.
  const char* kChanging = "not compared: the program is changing its table (the index follows when it closes it)";
  if (session_.in_use() && entry && table.dbf->index_stale()) {
    report(shown, kChanging, true);
    return;
  }
  std::string problem = entry ? compare_index(table, folder_.path(*entry), key_expr) : "missing";
  if (problem.empty()) {
    report(shown, "ok", true);
    return;
  }
  if (session_.in_use() && entry) {
    // A difference that a change made while the index was read explains.
    std::unique_ptr<data::DbfFile> now;
    if (!data::DbfFile::open(session_.fs(), table.path, false, session_.clock().today(), &now).ok() ||
        now->index_stale() || now->record_count() != table.dbf->record_count()) {
      report(shown, kChanging, true);
      return;
    }
  }
  if (!repair_) {
    report(shown, problem, false);
    return;
  }
  if (table.dbf->index_stale() && table.deleted > 0) {
    // The program finishes an interrupted deletion when it next opens the
    // table (it removes the marked records, then rebuilds the index); a
    // rebuild here would clear the mark and keep the deleted records.
    report(shown,
           problem + "; not rebuilt: an interrupted deletion is pending, which the program completes when it next "
                     "opens " + table_base + ".dbf",
           false);
    return;
  }
  const uint32_t n_counted = table.dbf->record_count();
  table.dbf.reset();  // the table is reopened for writing
  std::unique_ptr<data::Table> t;
  Status st = data::Table::open(session_.areas().env(), table_base, false, &t);
  if (st.ok()) st = t->build_index(key_expr, index_base);
  if (st.ok()) st = t->close();
  if (!st.ok()) {
    report(shown, problem + "; could not be rebuilt: " + st.message(), false);
    return;
  }
  if (table.past_count > 0) {
    // Rebuilt for the counted records; what lies past them stays reported.
    report(shown,
           problem + "; rebuilt for the " + count_text(n_counted, "counted record", "counted records") + ", not for the " +
               count_text(table.past_count, "record", "records") + " past the count",
           false);
    return;
  }
  report(shown, problem + "; rebuilt", true);
}

std::string Checker::check_sample() {
  std::unique_ptr<data::Table> t;
  data::TableLayout described;
  Status st = session_.areas().open_scratch(data::kSampleTable, true, &t);
  if (st.ok()) st = data::layout_from_template(*t, &described);
  if (!st.ok()) return "does not describe the estimate fields: " + st.message();
  const std::string fields = missing_fields(described, data::estimate_layout());
  if (!fields.empty()) return "new estimate files made from it would not be usable: it " + fields;
  return "";
}

std::string Checker::register_numbers(data::DbfFile& dbf, std::vector<std::string>* out) {
  const int f = dbf.layout().find("EST_NO");
  std::map<std::string, uint32_t> first_record;  // file name -> record
  std::string problems;
  auto problem = [&](const std::string& p) { problems += problems.empty() ? p : "; " + p; };
  std::string bytes;
  for (uint32_t r = 1; r <= dbf.record_count(); ++r) {
    if (!dbf.read_record(r, &bytes).ok()) return "cannot be read to its end";
    data::Record rec(dbf.layout(), bytes);
    if (rec.deleted()) continue;
    std::string name;
    const std::string number = rec.text(f);
    std::string shown = number;
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    shown = "estimate number \"" + cp437_to_utf8_text(shown) + "\"";
    if (!data::estimate_file_name(number, &name).ok()) {
      problem(shown + " (record " + std::to_string(r) + ") cannot name its files");
      continue;
    }
    name = data::to_upper(name);
    auto [it, fresh] = first_record.emplace(name, r);
    if (!fresh) {
      // Both records would share one estimate's files: deleting either
      // identification erases the other's lines.
      problem(shown + " is in the register twice (records " + std::to_string(it->second) + " and " +
              std::to_string(r) + ")");
      continue;
    }
    out->push_back(name);
  }
  return problems;
}

size_t Checker::run() {
  const auto& masters = data::master_tables();
  total_ = 1 + masters.size() + 1;
  check_settings();
  step();

  std::vector<std::string> estimates;
  for (const auto& m : masters) {
    std::function<std::string(data::DbfFile&)> numbers;
    if (std::string_view(m.table) == "ES_IDENT")
      numbers = [&](data::DbfFile& dbf) { return register_numbers(dbf, &estimates); };
    TableFinding t = repair_ && !folder_.find(std::string(m.table) + ".dbf") ? create_master(m)
                                                                            : check_table(m.table, m.layout(), "", numbers);
    check_index(t, m.table, m.index, m.key_expr);
    step();
  }
  check_table(data::kSampleTable, data::sample_layout(), "", [this](data::DbfFile&) { return check_sample(); });
  step();

  std::set<std::string> registered(estimates.begin(), estimates.end());
  std::vector<std::pair<std::string, bool>> to_check;  // base name, in the register
  for (const auto& e : estimates) to_check.emplace_back(e, true);
  for (const auto& base : folder_.table_bases()) {
    if (registered.count(base) || data::is_program_file_name(base)) continue;
    std::string clean;
    if (!data::check_base_name(base, &clean).ok()) continue;  // no name the program could open
    to_check.emplace_back(base, false);
  }
  total_ += to_check.size();
  for (const auto& [base, in_register] : to_check) {
    const auto entry = folder_.find(base + ".dbf");
    const std::string table_base = entry ? entry->substr(0, entry->size() - 4) : base;
    TableFinding t = check_table(table_base, data::estimate_layout(), in_register ? "" : " (not in the estimate register)");
    const auto index_entry = folder_.find(base + ".ntx");
    check_index(t, table_base, index_entry ? index_entry->substr(0, index_entry->size() - 4) : base,
                data::kEstimateKey);
    step();
  }
  return broken_;
}

}  // namespace

size_t check_data_location(DataSession& session, bool repair, const CheckObserver& observer) {
  Checker checker(session, repair, observer);
  return checker.run();
}

}  // namespace cw::tool
