/*
 * Copies a data folder into the office database and reports how the two differ. The folder is read
 * into rows of text: master_rows gives its names, trades, cost codes and estimate numbers,
 * estimate_rows one estimate through a RowsSink. Each such set carries a SHA-256 digest that is
 * stored with it, and comparing the fresh digest with the stored one decides whether the set has
 * to be written. Changes go through in_transaction, so a set is replaced whole or not at all.
 * migrate_schema must have brought the tables to the current version first, or publish_folder and
 * folder_status refuse.
 */
#include "tool/publish.h"

#include <openssl/evp.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "base/number_format.h"
#include "base/text.h"
#include "data/file_name.h"
#include "schema/layouts.h"
#include "data/table.h"
#include "tool/committed_table.h"
#include "tool/cost_codes.h"
#include "tool/estimate_export.h"
#include "tool/text_encoding.h"

namespace cw::tool {

namespace {

using data::Status;

// Version 1: the folders, their master data, the estimates with their lines
// and phase totals, and the views of open totals. Stored fields keep the
// names of the table files (in lower case); the figures the reports print
// are numeric(15,2), wide enough for any line the fields allow
// (99,999.99 x 999,999.99) and for the sums of many.
constexpr const char* kSchemaV1 = R"sql(
CREATE TABLE claimwright.folder (
  folder_id      uuid PRIMARY KEY,
  company        text NOT NULL,
  header_line    text NOT NULL,
  data_folder    text NOT NULL,
  master_digest  text NOT NULL,
  published_at   timestamptz NOT NULL DEFAULT now()
);
CREATE TABLE claimwright.trade (
  folder_id  uuid NOT NULL REFERENCES claimwright.folder ON DELETE CASCADE,
  position   integer NOT NULL,
  trade      text NOT NULL,
  trdesc     text NOT NULL,
  PRIMARY KEY (folder_id, position)
);
CREATE TABLE claimwright.cost_code (
  folder_id  uuid NOT NULL REFERENCES claimwright.folder ON DELETE CASCADE,
  position   integer NOT NULL,
  costcode   text NOT NULL,
  trade      text NOT NULL,
  descript   text NOT NULL,
  unit       text NOT NULL,
  unitcost   numeric(12,2) NOT NULL,
  PRIMARY KEY (folder_id, position)
);
CREATE TABLE claimwright.estimate (
  folder_id     uuid NOT NULL REFERENCES claimwright.folder ON DELETE CASCADE,
  est_no        text NOT NULL,
  registered    boolean NOT NULL,
  insdate       date,
  adjuster      text NOT NULL,
  claimrep      text NOT NULL,
  descript      text NOT NULL,
  jobaddres     text NOT NULL,
  policy        text NOT NULL,
  claimno       text NOT NULL,
  losscode      text NOT NULL,
  lossdate      date,
  offcode       text NOT NULL,
  insdname      text NOT NULL,
  insdphone     text NOT NULL,
  insdaddres    text NOT NULL,
  inscomp       text NOT NULL,
  insphone      text NOT NULL,
  insaddres     text NOT NULL,
  overhead      numeric(12,2) NOT NULL,
  profit        numeric(12,2) NOT NULL,
  lender        text NOT NULL,
  deduct        numeric(12,2) NOT NULL,
  remarks       text NOT NULL,
  line_count    integer NOT NULL,
  replacement_total   numeric(15,2) NOT NULL,
  depreciation_total  numeric(15,2) NOT NULL,
  acv_total           numeric(15,2) NOT NULL,
  overhead_amount     numeric(15,2) NOT NULL,
  profit_amount       numeric(15,2) NOT NULL,
  subtotal            numeric(15,2) NOT NULL,
  deductible          numeric(15,2) NOT NULL,
  net                 numeric(15,2) NOT NULL,
  digest        text NOT NULL,
  published_at  timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (folder_id, est_no)
);
CREATE TABLE claimwright.estimate_line (
  folder_id    uuid NOT NULL,
  est_no       text NOT NULL,
  line_no      integer NOT NULL,
  phase        text NOT NULL,
  phasedesc    text NOT NULL,
  costcode     text NOT NULL,
  trade        text NOT NULL,
  descript     text NOT NULL,
  length       numeric(12,2) NOT NULL,
  width        numeric(12,2) NOT NULL,
  height       numeric(12,2) NOT NULL,
  compute      text NOT NULL,
  qty          numeric(12,2) NOT NULL,
  unit         text NOT NULL,
  unitcost     numeric(12,2) NOT NULL,
  deprec       numeric(12,2) NOT NULL,
  notes        text NOT NULL,
  replacement  numeric(15,2) NOT NULL,
  depreciation numeric(15,2) NOT NULL,
  acv          numeric(15,2) NOT NULL,
  PRIMARY KEY (folder_id, est_no, line_no),
  FOREIGN KEY (folder_id, est_no) REFERENCES claimwright.estimate ON DELETE CASCADE
);
CREATE TABLE claimwright.phase_total (
  folder_id    uuid NOT NULL,
  est_no       text NOT NULL,
  run_no       integer NOT NULL,
  phase        text NOT NULL,
  phasedesc    text NOT NULL,
  replacement  numeric(15,2) NOT NULL,
  depreciation numeric(15,2) NOT NULL,
  acv          numeric(15,2) NOT NULL,
  PRIMARY KEY (folder_id, est_no, run_no),
  FOREIGN KEY (folder_id, est_no) REFERENCES claimwright.estimate ON DELETE CASCADE
);
CREATE INDEX estimate_by_claim ON claimwright.estimate (claimno);
CREATE INDEX estimate_line_by_trade ON claimwright.estimate_line (trade);
CREATE VIEW claimwright.open_totals_by_adjuster AS
  SELECT adjuster, count(*) AS estimates, sum(replacement_total) AS replacement,
         sum(depreciation_total) AS depreciation, sum(acv_total) AS acv, sum(net) AS net
  FROM claimwright.estimate GROUP BY adjuster;
CREATE VIEW claimwright.open_totals_by_insurer AS
  SELECT inscomp AS insurer, count(*) AS estimates, sum(replacement_total) AS replacement,
         sum(depreciation_total) AS depreciation, sum(acv_total) AS acv, sum(net) AS net
  FROM claimwright.estimate GROUP BY inscomp;
CREATE VIEW claimwright.open_totals_by_trade AS
  SELECT l.trade, t.trdesc, count(*) AS lines, sum(l.replacement) AS replacement,
         sum(l.depreciation) AS depreciation, sum(l.acv) AS acv
  FROM claimwright.estimate_line l
  LEFT JOIN LATERAL (SELECT trdesc FROM claimwright.trade t
                     WHERE t.folder_id = l.folder_id AND t.trade = l.trade ORDER BY position LIMIT 1) t ON true
  GROUP BY l.trade, t.trdesc;
)sql";

// The steps from each version to the next; steps[0] creates version 1.
const std::vector<const char*>& schema_steps() {
  // Entry v leads from version v to v + 1, so the list needs kOfficeSchemaVersion entries. A
  // database that has passed a step does not run it again: a change to the tables goes into a new
  // entry, not into an old one.
  static const std::vector<const char*> kSteps = {kSchemaV1};
  return kSteps;
}

// The register's fields as the estimate table of the database has them, in
// its order (est_no and the figures are written apart).
const std::vector<std::string>& identification_columns() {
  // Each name serves twice: column_value looks the field up by it, and publish_folder lists it as
  // a column. Both walk this list in order, so a value and its column stay at the same place.
  static const std::vector<std::string> kColumns = {
      "insdate", "adjuster", "claimrep", "descript", "jobaddres", "policy",  "claimno",  "losscode",
      "lossdate", "offcode", "insdname", "insdphone", "insdaddres", "inscomp", "insphone", "insaddres",
      "overhead", "profit",  "lender",   "deduct",    "remarks"};
  return kColumns;
}

const std::vector<std::string>& published_line_fields() {
  // As with the register's fields, the names are both lookup keys and column names; the three
  // amounts follow them in RowsSink::line and in line_table_columns.
  static const std::vector<std::string> kColumns = {"phase", "phasedesc", "costcode", "trade",   "descript",
                                                    "length", "width",    "height",   "compute", "qty",
                                                    "unit",   "unitcost", "deprec",   "notes"};
  return kColumns;
}

std::string cents(double v) {
  // The number comes right-aligned in 24 places; without its leading blanks 12.5 goes out as
  // 12.50.
  const std::string s = str_number(v, 24, 2);
  return s.substr(s.find_first_not_of(' '));
}

std::string join(const std::vector<std::string>& names, const std::string& prefix = "") {
  std::string s;
  // The separator goes before each name but the first: a and b with the prefix "t." give "t.a,
  // t.b".
  for (const auto& n : names) s += (s.empty() ? "" : ", ") + prefix + n;
  return s;
}

// A stored text as the database keeps it: UTF-8 without the padding.
std::string stored_text(const std::string& cp437) { return cp437_to_utf8_text(drop_trailing_blanks(cp437)); }

// A field as the database column takes it: blank dates are NULL, blank
// numbers 0, texts as exported (UTF-8 without trailing blanks).
SqlValue column_value(const std::vector<ExportValue>& values, const std::string& name) {
  // The first value of that name counts. A name that is not among the values gives an empty text,
  // not NULL, which a text column declared NOT NULL accepts.
  for (const ExportValue& v : values) {
    if (v.name != name) continue;
    if (v.type == data::kDateField) return v.text.empty() ? SqlValue() : SqlValue(v.text);
    if (v.type == data::kNumericField) return v.text.empty() ? SqlValue("0") : SqlValue(v.text);
    return v.text;
  }
  return SqlValue(std::string());
}

// SHA-256 of a sequence of values, each written with its length, so that
// no two different sequences read alike.
class Digest {
 public:
  Digest() : ctx_(EVP_MD_CTX_new(), &EVP_MD_CTX_free) { EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr); }
  void add(const SqlValue& v) {
    // The texts ab and c are hashed as 2:ab1:c, but a and bc as 1:a2:bc. NULL goes in as "-:" and
    // so differs from the empty text, "0:".
    const std::string head = v ? std::to_string(v->size()) + ":" : std::string("-:");
    EVP_DigestUpdate(ctx_.get(), head.data(), head.size());
    if (v) EVP_DigestUpdate(ctx_.get(), v->data(), v->size());
  }
  // The end of a row leaves no mark of its own. Rows of one kind have the same width, so their
  // boundaries follow from the count; callers add a NULL between two lists of rows.
  void add(const SqlParams& row) {
    for (const SqlValue& v : row) add(v);
  }
  std::string hex() {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    // Finishing the hash ends the use of the context, so hex is called once, after the last add.
    EVP_DigestFinal_ex(ctx_.get(), md, &n);
    static const char* kHex = "0123456789abcdef";
    std::string s;
    for (unsigned int i = 0; i < n; ++i) {
      // High half first: the byte 0xA5 becomes a5, and the 32 bytes of SHA-256 become 64
      // characters.
      s += kHex[md[i] >> 4];
      s += kHex[md[i] & 15];
    }
    return s;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx_;
};

// One estimate as rows of the database: its estimate row (without the
// folder, the number and the digest), its lines and its phase totals.
struct EstimateRows {
  std::string number;
  // In column order: registered, the identification fields, the line count and eight amounts.
  SqlParams estimate;
  // Held without line_no and run_no, which publish_folder adds from the position in these vectors.
  std::vector<SqlParams> lines, phases;
  std::string digest;
};

// Gathers the rows of one estimate as it streams past.
class RowsSink : public EstimateSink {
 public:
  explicit RowsSink(EstimateRows* out) : out_(out) {}

  // An amount beyond the money range (the reports print asterisks)
  // cannot be stored as a figure.
  bool too_large() const { return too_large_; }

  Status begin(const EstimateHead& head) override {
    out_->number = head.number;
    // Emptied first, so an EstimateRows that was used before keeps nothing of its last estimate.
    out_->estimate.clear();
    out_->lines.clear();
    out_->phases.clear();
    // PostgreSQL reads these words as a boolean.
    out_->estimate.push_back(head.registered ? "true" : "false");
    for (const auto& c : identification_columns()) out_->estimate.push_back(column_value(head.identification, c));
    return Status::Ok();
  }
  Status line(const ExportLine& l) override {
    SqlParams row;
    for (const auto& c : published_line_fields()) row.push_back(column_value(l.fields, c));
    row.push_back(amount(l.amounts.replacement));
    row.push_back(amount(l.amounts.depreciation));
    row.push_back(amount(l.amounts.acv));
    out_->lines.push_back(std::move(row));
    return Status::Ok();
  }
  Status phase(const figures::PhaseRun& p) override {
    // After the run number these five values fill the columns phase to acv of phase_total, in that
    // order.
    out_->phases.push_back({stored_text(p.phase), stored_text(p.description), amount(p.total.replacement),
                            amount(p.total.depreciation), amount(p.total.acv)});
    return Status::Ok();
  }
  Status end(const figures::SummaryFigures& f) override {
    // The count is right only once the lines have all come by, so it is added here. The columns
    // line_count to net in publish_folder follow the order of these pushes.
    out_->estimate.push_back(std::to_string(out_->lines.size()));
    for (const Money& m : {f.grand.replacement, f.grand.depreciation, f.grand.acv, f.overhead, f.profit,
                           f.subtotal, f.deductible, f.net})
      out_->estimate.push_back(amount(m));
    return Status::Ok();
  }

 private:
  SqlValue amount(const Money& m) {
    // Only noted here, and the row still gets the text; estimate_rows turns it into an Overflow
    // status after the read.
    if (m.is_out_of_range()) too_large_ = true;
    return m.text();
  }
  EstimateRows* out_;
  bool too_large_ = false;
};

// One estimate read as the export reads it (the figures the reports
// print), with the digest of its rows.
Status estimate_rows(DataSession& session, const std::string& number, EstimateRows* out) {
  RowsSink sink(out);
  CW_RETURN_IF_ERROR(read_estimate_export(session, number, sink));
  // Checked once the whole estimate has been read and before its digest is made, so an estimate
  // with such an amount is reported and none of its rows are written.
  if (sink.too_large())
    return Status::Overflow("an amount of estimate " + out->number +
                            " is beyond what a figure can hold (its reports print asterisks)");
  // The hash covers the same texts that are inserted, so a change in one of them marks the
  // estimate as changed. Changing what is added here, or the order, makes the digests already
  // stored stop matching, and those estimates are published once more.
  Digest d;
  d.add(out->estimate);
  for (const auto& r : out->lines) d.add(r);
  d.add(SqlValue());  // between the lines and the phases
  for (const auto& r : out->phases) d.add(r);
  out->digest = d.hex();
  return Status::Ok();
}

// The folder's own rows: its names from the settings, its trades and cost
// codes in index order, and the estimate numbers of its register in record
// order (those that can name a file; the others are `problems`).
struct MasterRows {
  SqlParams folder;  // company, header line, data folder
  std::vector<SqlParams> trades, codes;
  std::vector<std::string> numbers;
  std::vector<std::string> problems;
  std::string digest;
};

Status master_rows(DataSession& session, MasterRows* out) {
  *out = MasterRows{};
  // The order matches company, header_line and data_folder in the INSERT of publish_folder.
  out->folder = {stored_text(session.settings().company), stored_text(session.settings().second_header_line),
                 session.data_folder()};
  const data::TableEnv& env = session.areas().env();
  // Shared by both ways of reading below; a deleted record is passed over and the walk goes on.
  auto take_trade = [&](const data::Record& r) {
    if (r.deleted()) return Status::Ok();
    out->trades.push_back({stored_text(r.text("TRADE")), stored_text(r.text("TRDESC"))});
    return Status::Ok();
  };
  // Both ways have to give the trades in the same order: the digest depends on it, and the
  // position column is numbered from it.
  if (session.in_use()) {  // the committed records, in the index's order
    std::unique_ptr<CommittedTable> trades;
    CW_RETURN_IF_ERROR(CommittedTable::open(session, "ES_TRADE", &trades));
    CW_RETURN_IF_ERROR(trades->for_each_in_key_order("Trade", take_trade));
  } else {
    std::unique_ptr<data::Table> trades;
    CW_RETURN_IF_ERROR(data::Table::open(env, "ES_TRADE", true, &trades));
    CW_RETURN_IF_ERROR(trades->attach_index("Es_tradx"));
    CW_RETURN_IF_ERROR(trades->for_each([&](data::Table& t) { return take_trade(t.record()); }));
  }
  std::vector<CostCodeRow> codes;
  CW_RETURN_IF_ERROR(read_cost_codes(session, &codes));
  for (const CostCodeRow& c : codes)
    out->codes.push_back({cp437_to_utf8_text(c.costcode), cp437_to_utf8_text(c.trade),
                          cp437_to_utf8_text(c.descript), cp437_to_utf8_text(c.unit), cents(c.unitcost)});
  {
    // est_no is part of the primary key, so a number that stands in the register twice is taken
    // once, at its first place.
    std::set<std::string> seen;
    auto take_number = [&](const data::Record& r) {
      if (r.deleted()) return Status::Ok();
      const std::string raw = r.text("EST_NO");
      std::string name;
      // Upper case first, so that numbers differing only in case give one name. A number that
      // cannot name a file is noted as a problem and does not end the walk.
      const Status st = data::estimate_file_name(data::to_upper(raw), &name);
      if (!st.ok()) {
        out->problems.push_back(cp437_to_utf8_text(raw) + ": not published: " + st.message());
      } else if (seen.insert(name).second) {
        out->numbers.push_back(name);
      }
      return Status::Ok();
    };
    // The register in record order: the order the adjuster made them in.
    if (session.in_use()) {
      std::unique_ptr<CommittedTable> reg;
      CW_RETURN_IF_ERROR(CommittedTable::open(session, "ES_IDENT", &reg));
      std::string bytes;
      // Record numbers start at 1 here. Deleted records are read as well and left to take_number
      // to skip.
      for (uint32_t recno = 1; recno <= reg->record_count(); ++recno) {
        CW_RETURN_IF_ERROR(reg->read(recno, &bytes));
        const data::Record r(reg->layout(), bytes);
        CW_RETURN_IF_ERROR(take_number(r));
      }
    } else {
      std::unique_ptr<data::Table> reg;
      CW_RETURN_IF_ERROR(data::Table::open(env, "ES_IDENT", true, &reg));
      CW_RETURN_IF_ERROR(reg->for_each([&](data::Table& t) { return take_number(t.record()); }));
    }
  }
  // The estimate numbers and the problems stay out of the digest: a new estimate in the register
  // does not by itself cause the trades and cost codes to be written again.
  Digest d;
  d.add(out->folder);
  for (const auto& r : out->trades) d.add(r);
  // Marks where the trades end. Trades and codes hold texts, not NULLs, so nothing in the lists
  // can look like this mark.
  d.add(SqlValue());
  for (const auto& r : out->codes) d.add(r);
  out->digest = d.hex();
  return Status::Ok();
}

// Inserts `rows` under a prefix of fixed values, many rows a statement.
Status insert_rows(OfficeDatabase& db, const std::string& table, const std::vector<std::string>& columns,
                   const SqlParams& prefix, const std::vector<SqlParams>& rows) {
  // VALUES needs at least one row, so an empty list sends nothing and succeeds.
  if (rows.empty()) return Status::Ok();
  // The width is taken from the first row. The other rows must have as many values, and columns
  // must name the prefix first and then the values of a row.
  const size_t width = prefix.size() + rows.front().size();
  // Estimate lines have 20 columns, 2 fixed and 18 of their own, so 30000 / 20 = 1500 lines go
  // into one statement.
  const size_t per_statement = std::max<size_t>(1, 30000 / width);  // well below the server's 65,535 parameters
  // Each batch is a statement of its own; only the caller's transaction makes them succeed or fail
  // together.
  for (size_t first = 0; first < rows.size(); first += per_statement) {
    const size_t last = std::min(rows.size(), first + per_statement);
    std::string sql = "INSERT INTO claimwright." + table + " (" + join(columns) + ") VALUES ";
    SqlParams params;
    params.reserve((last - first) * width);
    for (size_t r = first; r < last; ++r) {
      sql += r == first ? "(" : ", (";
      for (size_t c = 0; c < width; ++c) {
        params.push_back(c < prefix.size() ? prefix[c] : rows[r][c - prefix.size()]);
        // The value has just been added, so the size is its parameter number, counted from 1. With
        // 4 columns the first row reads ($1, $2, $3, $4) and the second starts at $5.
        sql += (c ? ", $" : "$") + std::to_string(params.size());
      }
      sql += ")";
    }
    CW_RETURN_IF_ERROR(db.run(sql, params));
  }
  return Status::Ok();
}

// Runs `work` in a transaction: committed when it succeeds, rolled back
// (as far as the connection still allows) when it fails.
Status in_transaction(OfficeDatabase& db, const std::function<Status()>& work) {
  CW_RETURN_IF_ERROR(db.run("BEGIN"));
  // work must hand back the status of a statement that fails: PostgreSQL answers COMMIT in a
  // failed transaction with a rollback but no error, which would pass for success here.
  Status st = work();
  if (st.ok()) st = db.run("COMMIT");
  // The result is dropped so that the caller gets the first failure and not that of the rollback.
  if (!st.ok()) (void)db.run("ROLLBACK");
  return st;
}

// Called by folder_status and publish_folder before they read the folder. The tables must be of
// exactly this version; they are not migrated from here.
Status require_current_schema(OfficeDatabase& db) {
  int version = 0;
  CW_RETURN_IF_ERROR(office_schema_version(db, &version));
  if (version == 0)
    return Status::Invalid("the database " + db.where() +
                           " has no Claimwright tables yet; claimwright-tool publish --init creates them");
  if (version < kOfficeSchemaVersion)
    return Status::Invalid("the Claimwright tables of " + db.where() + " are of version " + std::to_string(version) +
                           "; claimwright-tool publish --init brings them to version " +
                           std::to_string(kOfficeSchemaVersion));
  if (version > kOfficeSchemaVersion)
    return Status::Invalid("the Claimwright tables of " + db.where() + " are of version " + std::to_string(version) +
                           ", made by a newer claimwright-tool than this one (version " +
                           std::to_string(kOfficeSchemaVersion) + ")");
  return Status::Ok();
}

// The digests the database holds for the folder's estimates.
Status published_digests(OfficeDatabase& db, const std::string& folder_id, std::map<std::string, std::string>* out) {
  SqlRows rows;
  CW_RETURN_IF_ERROR(
      db.run("SELECT est_no, digest FROM claimwright.estimate WHERE folder_id = $1", {folder_id}, &rows));
  out->clear();
  // Estimate numbers are unique within a folder, so no entry overwrites another.
  for (const auto& r : rows)
    if (r.size() == 2 && r[0] && r[1]) (*out)[*r[0]] = *r[1];
  return Status::Ok();
}

// Gives nullopt when the folder has no row yet, which compares unequal to any digest.
Status published_master_digest(OfficeDatabase& db, const std::string& folder_id, std::optional<std::string>* out) {
  SqlRows rows;
  CW_RETURN_IF_ERROR(
      db.run("SELECT master_digest FROM claimwright.folder WHERE folder_id = $1", {folder_id}, &rows));
  *out = rows.empty() || rows[0].empty() ? std::nullopt : rows[0][0];
  return Status::Ok();
}

// The estimates to look at: the chosen ones (as estimate numbers are
// stored: upper case), or every one of the register.
Status chosen_numbers(const std::vector<std::string>& chosen, const MasterRows& master,
                      std::vector<std::string>* out) {
  if (chosen.empty()) {
    *out = master.numbers;
    return Status::Ok();
  }
  out->clear();
  for (const auto& c : chosen) {
    std::string name;
    // One unusable number ends the call, unlike in master_rows, where it only becomes a problem.
    // The number is not looked up in the register.
    CW_RETURN_IF_ERROR(data::estimate_file_name(data::to_upper(c), &name));
    // The search keeps the order given and drops repeats, such as one number typed in both cases.
    if (std::find(out->begin(), out->end(), name) == out->end()) out->push_back(name);
  }
  return Status::Ok();
}

bool in(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

}  // namespace

const char* publish_state_name(PublishState s) {
  // Without a default case a compiler can warn when a new state has no word here; the return below
  // serves values outside the enum.
  switch (s) {
    case PublishState::kNew: return "new";
    case PublishState::kChanged: return "changed";
    case PublishState::kUnchanged: return "unchanged";
    case PublishState::kGone: return "gone";
  }
  return "?";
}

Status office_schema_version(OfficeDatabase& db, int* version) {
  SqlRows rows;
  // to_regclass gives NULL for a table that does not exist, where selecting from it would fail.
  // Inside the transaction of migrate_schema such a failure would make the statements after it
  // fail too.
  CW_RETURN_IF_ERROR(db.run("SELECT to_regclass('claimwright.schema_version') IS NOT NULL", {}, &rows));
  *version = 0;
  // The boolean arrives as the text t or f. Without the table the version stays 0.
  if (rows.empty() || rows[0].empty() || rows[0][0] != SqlValue("t")) return Status::Ok();
  CW_RETURN_IF_ERROR(db.run("SELECT max(version) FROM claimwright.schema_version", {}, &rows));
  // max is NULL for a table without rows, hence the check before the conversion.
  if (!rows.empty() && !rows[0].empty() && rows[0][0]) *version = std::stoi(*rows[0][0]);
  return Status::Ok();
}

// All of it is one transaction, since PostgreSQL can roll back CREATE statements too: a step that
// fails leaves the database at the version it had. *from receives the version found, not the one
// reached.
Status migrate_schema(OfficeDatabase& db, int* from) {
  return in_transaction(db, [&]() -> Status {
    // Two first publishes at once must not both create the tables.
    CW_RETURN_IF_ERROR(db.run("SELECT pg_advisory_xact_lock(hashtext('claimwright schema'))"));
    // Read only once the lock is held: a second caller waits until the first has committed, then
    // finds the new version and has no step left to run.
    CW_RETURN_IF_ERROR(office_schema_version(db, from));
    if (*from > kOfficeSchemaVersion)
      return Status::Invalid("the Claimwright tables of " + db.where() + " are of version " + std::to_string(*from) +
                             ", made by a newer claimwright-tool than this one");
    // The tables of the first step need the schema to exist, and the loop below needs a table to
    // record each version in.
    if (*from == 0) {
      CW_RETURN_IF_ERROR(db.run("CREATE SCHEMA IF NOT EXISTS claimwright"));
      CW_RETURN_IF_ERROR(db.run("CREATE TABLE claimwright.schema_version (version integer NOT NULL, "
                                "applied_at timestamptz NOT NULL DEFAULT now())"));
    }
    const auto& steps = schema_steps();
    // From version 0, steps[0] runs and then 1 is recorded as the version reached.
    for (int v = *from; v < kOfficeSchemaVersion; ++v) {
      // Sent without parameters, because a step holds several statements and only the simple
      // protocol takes those in one call.
      CW_RETURN_IF_ERROR(db.run(steps[static_cast<size_t>(v)]));
      CW_RETURN_IF_ERROR(
          db.run("INSERT INTO claimwright.schema_version (version) VALUES ($1)", {std::to_string(v + 1)}));
    }
    return Status::Ok();
  });
}

// Makes the same comparisons as publish_folder but only reads from the database. Estimates come
// out in the order of the register or of the choice, with those gone from the folder last.
Status folder_status(DataSession& session, const std::string& folder_id, OfficeDatabase& db,
                     const std::vector<std::string>& chosen, FolderStatus* out) {
  *out = FolderStatus{};
  CW_RETURN_IF_ERROR(require_current_schema(db));
  MasterRows master;
  CW_RETURN_IF_ERROR(session.where(master_rows(session, &master)));
  out->problems = master.problems;
  std::optional<std::string> master_digest;
  CW_RETURN_IF_ERROR(published_master_digest(db, folder_id, &master_digest));
  out->folder_known = master_digest.has_value();
  // An unknown folder has no digest, and an empty optional differs from any string, so it counts
  // as changed too.
  out->master_changed = master_digest != master.digest;
  std::map<std::string, std::string> digests;
  CW_RETURN_IF_ERROR(published_digests(db, folder_id, &digests));
  std::vector<std::string> numbers;
  CW_RETURN_IF_ERROR(chosen_numbers(chosen, master, &numbers));
  for (const auto& n : numbers) {
    EstimateRows rows;
    const Status st = estimate_rows(session, n, &rows);
    // An estimate that cannot be read becomes a problem, and the rest are still compared.
    if (!st.ok()) {
      out->problems.push_back(n + ": " + session.where(st).message());
      continue;
    }
    const auto it = digests.find(n);
    const PublishState state = it == digests.end()         ? PublishState::kNew
                               : it->second == rows.digest ? PublishState::kUnchanged
                                                           : PublishState::kChanged;
    out->estimates.push_back({n, state, rows.lines.size()});
  }
  // With a choice, numbers holds only the chosen estimates, and the others in the database would
  // wrongly look gone.
  if (chosen.empty()) {
    for (const auto& [n, digest] : digests)
      if (!in(numbers, n)) out->estimates.push_back({n, PublishState::kGone, 0});
  }
  return Status::Ok();
}

// Writes the master data first, then each estimate, then removes what the folder no longer has. A
// returned error comes from the steps before the estimates; trouble with a single estimate goes
// into report->failed while the status is still Ok, so callers have to look at failed and stopped
// as well.
Status publish_folder(DataSession& session, const std::string& folder_id, OfficeDatabase& db,
                      const std::vector<std::string>& chosen, std::ostream& progress, PublishReport* report) {
  *report = PublishReport{};
  CW_RETURN_IF_ERROR(require_current_schema(db));
  MasterRows master;
  CW_RETURN_IF_ERROR(session.where(master_rows(session, &master)));
  for (const auto& p : master.problems) {
    report->failed.push_back(p);
    progress << p << "\n";
  }

  // The folder with its trades and cost codes, in one transaction, when
  // they differ from what the database holds.
  std::optional<std::string> master_digest;
  CW_RETURN_IF_ERROR(published_master_digest(db, folder_id, &master_digest));
  // The folder row has to exist before the estimates that refer to it. A folder not yet known has
  // no stored digest and therefore comes through here.
  if (master_digest != master.digest) {
    // In the order of $1 to $5: id, company, header line, data folder, digest.
    SqlParams folder_row{folder_id};
    folder_row.insert(folder_row.end(), master.folder.begin(), master.folder.end());
    folder_row.push_back(master.digest);
    CW_RETURN_IF_ERROR(in_transaction(db, [&]() -> Status {
      // An existing folder row is updated, not deleted and inserted again: deleting it would
      // cascade to the folder's estimates.
      CW_RETURN_IF_ERROR(db.run(
          "INSERT INTO claimwright.folder (folder_id, company, header_line, data_folder, master_digest) "
          "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (folder_id) DO UPDATE SET company = EXCLUDED.company, "
          "header_line = EXCLUDED.header_line, data_folder = EXCLUDED.data_folder, "
          "master_digest = EXCLUDED.master_digest, published_at = now()",
          folder_row));
      // Trades and cost codes are replaced as a whole, since one inserted in the middle shifts the
      // positions after it.
      CW_RETURN_IF_ERROR(db.run("DELETE FROM claimwright.trade WHERE folder_id = $1", {folder_id}));
      CW_RETURN_IF_ERROR(db.run("DELETE FROM claimwright.cost_code WHERE folder_id = $1", {folder_id}));
      std::vector<SqlParams> trades, codes;
      for (size_t i = 0; i < master.trades.size(); ++i) {
        // Positions count from 1 in index order; the view open_totals_by_trade takes the
        // description with the lowest one.
        SqlParams r{std::to_string(i + 1)};
        r.insert(r.end(), master.trades[i].begin(), master.trades[i].end());
        trades.push_back(std::move(r));
      }
      for (size_t i = 0; i < master.codes.size(); ++i) {
        SqlParams r{std::to_string(i + 1)};
        r.insert(r.end(), master.codes[i].begin(), master.codes[i].end());
        codes.push_back(std::move(r));
      }
      CW_RETURN_IF_ERROR(insert_rows(db, "trade", {"folder_id", "position", "trade", "trdesc"}, {folder_id}, trades));
      return insert_rows(db, "cost_code",
                         {"folder_id", "position", "costcode", "trade", "descript", "unit", "unitcost"},
                         {folder_id}, codes);
    }));
    report->master_published = true;
    progress << "register, " << master.trades.size() << " trades and " << master.codes.size()
             << " cost codes: published\n";
  }

  std::map<std::string, std::string> digests;
  CW_RETURN_IF_ERROR(published_digests(db, folder_id, &digests));
  std::vector<std::string> numbers;
  CW_RETURN_IF_ERROR(chosen_numbers(chosen, master, &numbers));

  // The names stand in the order in which insert_rows builds a row: the prefix folder_id and
  // est_no, then the values in the order RowsSink pushed them, then the digest. A column added
  // here needs its value at the same place there, and the reverse.
  std::vector<std::string> estimate_columns{"folder_id", "est_no", "registered"};
  for (const auto& c : identification_columns()) estimate_columns.push_back(c);
  for (const char* c : {"line_count", "replacement_total", "depreciation_total", "acv_total", "overhead_amount",
                        "profit_amount", "subtotal", "deductible", "net", "digest"})
    estimate_columns.push_back(c);
  // line_no follows the prefix because the number is put in front of each line's values below.
  std::vector<std::string> line_table_columns{"folder_id", "est_no", "line_no"};
  for (const auto& c : published_line_fields()) line_table_columns.push_back(c);
  for (const char* c : {"replacement", "depreciation", "acv"}) line_table_columns.push_back(c);

  // PostgresDatabase::run gives IoError for a lost connection. The remaining estimates could not
  // be written either, so fail then stops the run.
  auto lost = [&](const Status& st) { return st.code() == Status::Code::kIoError; };
  auto fail = [&](const std::string& n, const Status& st) {
    report->failed.push_back(n + ": not published: " + st.message());
    progress << report->failed.back() << "\n";
    if (lost(st)) report->stopped = true;
  };

  for (const auto& n : numbers) {
    if (report->stopped) break;
    EstimateRows rows;
    // Read in full before the transaction begins, so the database is not touched when the estimate
    // cannot be read.
    Status st = estimate_rows(session, n, &rows);
    if (!st.ok()) {
      fail(n, session.where(st));
      continue;
    }
    const auto it = digests.find(n);
    // Nothing is written, so published_at keeps the time the estimate was last stored.
    if (it != digests.end() && it->second == rows.digest) {
      report->unchanged.push_back(n);
      progress << n << ": unchanged\n";
      continue;
    }
    // Each estimate has a transaction of its own: when one fails its old rows stay, and those
    // committed before it are kept.
    st = in_transaction(db, [&]() -> Status {
      // The DELETE also takes the lines and phase totals, through ON DELETE CASCADE. For a new
      // estimate it finds nothing, so new and changed ones take the same path.
      CW_RETURN_IF_ERROR(
          db.run("DELETE FROM claimwright.estimate WHERE folder_id = $1 AND est_no = $2", {folder_id, n}));
      SqlParams estimate{rows.estimate};
      estimate.push_back(rows.digest);
      // The estimate row goes before its lines and phase totals, whose foreign keys refer to it.
      CW_RETURN_IF_ERROR(insert_rows(db, "estimate", estimate_columns, {folder_id, n}, {estimate}));
      std::vector<SqlParams> lines;
      lines.reserve(rows.lines.size());
      for (size_t i = 0; i < rows.lines.size(); ++i) {
        // line_no is the place in the order the export gave the lines, from 1.
        SqlParams r{std::to_string(i + 1)};
        r.insert(r.end(), rows.lines[i].begin(), rows.lines[i].end());
        lines.push_back(std::move(r));
      }
      CW_RETURN_IF_ERROR(insert_rows(db, "estimate_line", line_table_columns, {folder_id, n}, lines));
      std::vector<SqlParams> phases;
      for (size_t i = 0; i < rows.phases.size(); ++i) {
        // Phase totals are keyed by run number and not by phase, so the same phase may occur in
        // more than one run.
        SqlParams r{std::to_string(i + 1)};
        r.insert(r.end(), rows.phases[i].begin(), rows.phases[i].end());
        phases.push_back(std::move(r));
      }
      return insert_rows(db, "phase_total",
                         {"folder_id", "est_no", "run_no", "phase", "phasedesc", "replacement", "depreciation", "acv"},
                         {folder_id, n}, phases);
    });
    if (!st.ok()) {
      fail(n, st);
      continue;
    }
    report->published.push_back(n);
    progress << n << ": published (" << rows.lines.size() << (rows.lines.size() == 1 ? " line)\n" : " lines)\n");
  }

  // Estimates the folder no longer has, when the whole folder is published.
  if (chosen.empty() && !report->stopped) {
    // digests was read before the loop above. With A1 and A2 stored and A1 and A3 in the register,
    // A2 is the one removed.
    for (const auto& [n, digest] : digests) {
      // An estimate that failed above is still in numbers, so the rows last published for it stay.
      if (in(numbers, n)) continue;
      const Status st = in_transaction(db, [&]() {
        return db.run("DELETE FROM claimwright.estimate WHERE folder_id = $1 AND est_no = $2", {folder_id, n});
      });
      if (!st.ok()) {
        report->failed.push_back(n + ": not removed: " + st.message());
        progress << report->failed.back() << "\n";
        // A lost connection ends the removals; after another failure the next one is still tried.
        if (lost(st)) {
          report->stopped = true;
          break;
        }
        continue;
      }
      report->removed.push_back(n);
      progress << n << ": removed (no longer in the folder)\n";
    }
  }
  return Status::Ok();
}

}  // namespace cw::tool
