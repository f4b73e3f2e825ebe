/*
 * Defines the fixed tables, sees at start-up that they are there with their indexes, and creates
 * and erases the two files of an estimate. estimate_fields() is the one list behind both
 * estimate_layout() and the records of SAMPLE, so a change to it reaches new estimate tables
 * through the template. ensure_master_tables() works through master_tables() and then checks
 * SAMPLE; create_estimate_files() needs that template to be in place. An estimate number passes
 * through estimate_file_name() before a file is touched.
 */
#include "schema/layouts.h"

#include <stdexcept>

#include "data/atomic_file.h"
#include "data/file_name.h"
#include "data/file_services.h"
#include "schema/settings.h"

namespace cw::data {

namespace {

// A refused field list is a mistake in this source rather than a condition of the user's data, so
// it throws instead of returning the Status.
TableLayout make_layout(std::vector<FieldDef> fields) {
  TableLayout l;
  Status st = TableLayout::make(std::move(fields), &l);
  if (!st.ok()) throw std::logic_error("fixed table layout: " + st.message());
  return l;
}

FieldDef C(const char* name, int width) { return FieldDef{name, kCharField, width, 0}; }
FieldDef N(const char* name, int width, int dec) { return FieldDef{name, kNumericField, width, dec}; }
FieldDef D(const char* name) { return FieldDef{name, kDateField, kDateWidth, 0}; }

// The records of SAMPLE: the fields of the estimate detail table, in order.
const std::vector<FieldDef>& estimate_fields() {
  static const std::vector<FieldDef> kFields = {
      C("PHASE", 2),        C("PHASEDESC", 24), C("COSTCODE", 4), C("TRADE", 2),     C("DESCRIPT", 40),
      N("LENGTH", 7, 2),    N("WIDTH", 7, 2),   N("HEIGHT", 7, 2), C("COMPUTE", 1),  N("QTY", 8, 2),
      C("UNIT", 3),         N("UNITCOST", 9, 2), N("DEPREC", 3, 0), C("NOTES", 65),
  };
  return kFields;
}

}  // namespace

const TableLayout& es_ident_layout() {
  // Built at the first call and kept for the life of the program, so callers may hold the
  // reference. The other layout functions work the same way.
  static const TableLayout kLayout = make_layout({
      C("EST_NO", 8),      D("INSDATE"),        C("ADJUSTER", 48),  C("CLAIMREP", 48),  C("DESCRIPT", 48),
      C("JOBADDRES", 48),  C("POLICY", 14),     C("CLAIMNO", 8),    C("LOSSCODE", 3),   D("LOSSDATE"),
      C("OFFCODE", 3),     C("INSDNAME", 24),   C("INSDPHONE", 13), C("INSDADDRES", 48), C("INSCOMP", 24),
      C("INSPHONE", 13),   C("INSADDRES", 48),  N("OVERHEAD", 6, 2), N("PROFIT", 6, 2), C("LENDER", 26),
      N("DEDUCT", 10, 2),  C("REMARKS", 48),
  });
  return kLayout;
}

const TableLayout& es_trade_layout() {
  static const TableLayout kLayout = make_layout({C("TRADE", 2), C("TRDESC", 30)});
  return kLayout;
}

const TableLayout& es_costh_layout() {
  static const TableLayout kLayout =
      make_layout({C("COSTCODE", 4), C("TRADE", 2), C("DESCRIPT", 40), C("UNIT", 3), N("UNITCOST", 9, 2)});
  return kLayout;
}

const TableLayout& es_vend_layout() {
  static const TableLayout kLayout = make_layout({
      C("VEND_NO", 6),    C("COMPANY", 24),  C("EMPID", 10),      C("PRODUCT", 32),   C("ADDRESS", 25),
      C("ADDRESS2", 25),  C("CITY", 20),     C("STATE", 2),       C("ZIP", 10),       C("FIRSTNAME", 12),
      C("LASTNAME", 16),  C("OTHNAME", 24),  C("CONTPHONE", 13),  C("CONTPHONE2", 13), C("REMARKS", 47),
      D("DATE1"),         D("DATE2"),        D("DATE3"),          C("ACT1", 50),      C("ACT2", 50),
      C("ACT3", 50),
  });
  return kLayout;
}

const TableLayout& estimate_layout() {
  static const TableLayout kLayout = make_layout(estimate_fields());
  return kLayout;
}

const TableLayout& sample_layout() {
  static const TableLayout kLayout =
      make_layout({C("FIELD_NAME", 10), C("FIELD_TYPE", 1), N("FIELD_LEN", 3, 0), N("FIELD_DEC", 3, 0)});
  return kLayout;
}

const std::vector<MasterTable>& master_tables() {
  // The layouts are held as function pointers, so listing the tables builds none of them;
  // m.layout() does when a table has to be created.
  static const std::vector<MasterTable> kTables = {
      {"ES_IDENT", "Es_estx", "Est_no", &es_ident_layout},
      {"ES_TRADE", "Es_tradx", "Trade", &es_trade_layout},
      {"ES_COSTH", "Es_costx", "Costcode", &es_costh_layout},
      {"ES_VEND", "Es_vendx", "vend_no", &es_vend_layout},
  };
  return kTables;
}

// The index name is tried first, whatever the layout holds: "ES_TRADX" gives "Trade". An index
// "00123" on a table with PHASE and COSTCODE gives "phase+Costcode"; ES_COSTH has COSTCODE but no
// PHASE, so an index of another name on it gives "".
std::string standard_key_expression(std::string_view index_name, const TableLayout& layout) {
  for (const auto& m : master_tables()) {
    if (equals_ignore_case(index_name, m.index)) return m.key_expr;
  }
  if (layout.find("PHASE") >= 0 && layout.find("COSTCODE") >= 0) return kEstimateKey;
  return {};
}

std::string first_missing_field(const TableLayout& have, const TableLayout& expected) {
  for (const FieldDef& f : expected.fields()) {
    const int i = have.find(f.name);
    // Width, decimals and order are not compared, and extra fields pass. A QTY held as character
    // counts as missing.
    if (i < 0 || have.field(i).type != f.type) return f.name;
  }
  return {};
}

Status check_fields(const Table& t, const TableLayout& expected) {
  const std::string missing = first_missing_field(t.layout(), expected);
  if (!missing.empty())
    return Status::Corrupt(t.name() + ".dbf is not the table this module keeps (field " + missing + ")");
  return Status::Ok();
}

bool is_program_file_name(std::string_view base) {
  for (const auto& m : master_tables())
    if (equals_ignore_case(base, m.table) || equals_ignore_case(base, m.index)) return true;
  return equals_ignore_case(base, kSampleTable) || equals_ignore_case(base, kSettingsBaseName);
}

// *out is written only when both checks pass. "owner" is refused like "OWNER", as the comparison
// ignores case.
Status estimate_file_name(std::string_view est_no, std::string* out) {
  std::string name;
  CW_RETURN_IF_ERROR(check_base_name(est_no, &name));
  // An estimate under one of the program's own names would replace (or, when
  // deleted, erase) that table, index, template or the settings file.
  if (is_program_file_name(name))
    return Status::Invalid("estimate number " + name + " is the name of one of the program's own files");
  *out = std::move(name);
  return Status::Ok();
}

namespace {

// The records of SAMPLE, one per field of the estimate detail table.
Status sample_records(std::vector<std::string>* out) {
  const TableLayout& l = sample_layout();
  out->clear();
  for (const FieldDef& f : estimate_fields()) {
    std::string rec = l.blank_record();
    // Overwrites text.size() characters at the field's offset, which keeps the record's length.
    // Each text has to be as wide as its field, since a longer one would run into the next field,
    // and the name must be one of those in sample_layout().
    auto put = [&](const char* field, const std::string& text) {
      const int i = l.find(field);
      rec.replace(static_cast<size_t>(l.offset(i)), text.size(), text);
    };
    std::string len, dec;
    CW_RETURN_IF_ERROR(format_number_field(f.width, l.field(l.find("FIELD_LEN")), &len));
    CW_RETURN_IF_ERROR(format_number_field(f.decimals, l.field(l.find("FIELD_DEC")), &dec));
    put("FIELD_NAME", fit_text(f.name, 10));
    put("FIELD_TYPE", std::string(1, f.type));
    put("FIELD_LEN", len);
    put("FIELD_DEC", dec);
    out->push_back(std::move(rec));
  }
  return Status::Ok();
}

}  // namespace

namespace {

// SAMPLE as the program can make estimate files from it: readable, and
// describing every field of an estimate line.
bool sample_is_whole(WorkAreas& areas) {
  std::unique_ptr<Table> t;
  TableLayout described;
  // A scratch table leaves the work areas as they are. A failure to open or to read it counts as
  // damage, so the caller writes SAMPLE anew instead of reporting the error.
  if (!areas.open_scratch(kSampleTable, true, &t).ok()) return false;
  if (!layout_from_template(*t, &described).ok()) return false;
  return first_missing_field(described, estimate_layout()).empty();
}

}  // namespace

Status ensure_master_tables(WorkAreas& areas, bool create_missing) {
  DataLocation& loc = areas.location();
  // What writes beside cut off by a crash left: each has a name of its own.
  for (const Drive d : {Drive::kA, Drive::kDefault}) {
    std::string folder;
    // A drive whose folder cannot be had is passed over here; a failed clean-up in a folder that
    // is there ends the start.
    if (loc.folder(d, &folder).ok()) CW_RETURN_IF_ERROR(remove_scratch_files(loc.fs(), folder));
  }
  for (const auto& m : master_tables()) {
    const bool have_table = file_exists(loc, FileRef{Drive::kDefault, std::string(m.table) + ".dbf"});
    if (have_table && file_exists(loc, FileRef{Drive::kDefault, std::string(m.index) + ".ntx"})) continue;
    std::unique_ptr<Table> t;
    if (have_table || !create_missing) {
      // A table without its index (an interrupted first start, or an index
      // lost since): build it now rather than fail to open it later. A
      // missing table raises the open-error prompt here.
      CW_RETURN_IF_ERROR(Table::open(areas.env(), m.table, false, &t));
      // Table::open may have waited at the prompt while the files were put back, index included,
      // so look again before building one.
      if (file_exists(loc, FileRef{Drive::kDefault, std::string(m.index) + ".ntx"})) continue;
    } else {
      CW_RETURN_IF_ERROR(Table::create(areas.env(), m.table, m.layout(), &t, /*index_to_follow=*/true));
    }
    CW_RETURN_IF_ERROR(t->build_index(m.key_expr, m.index));
    CW_RETURN_IF_ERROR(t->close());
  }
  // The order of the two tests matters: sample_is_whole() is asked only about a file that exists.
  if (!file_exists(loc, FileRef{Drive::kDefault, std::string(kSampleTable) + ".dbf"}) || !sample_is_whole(areas)) {
    // Written whole beside and renamed into place: a SAMPLE is never found
    // with fewer than its records.
    std::vector<std::string> records;
    CW_RETURN_IF_ERROR(sample_records(&records));
    std::unique_ptr<Table> t;
    CW_RETURN_IF_ERROR(Table::create(areas.env(), kSampleTable, sample_layout(), records, &t));
    CW_RETURN_IF_ERROR(t->close());
  }
  return Status::Ok();
}

bool is_first_start(DataLocation& location) {
  if (file_exists(location, FileRef{Drive::kA, kSettingsFile})) return false;
  for (const auto& m : master_tables()) {
    // One table is enough to make it a later start, so losing OWNER.MEM alone does not lead to
    // empty tables in place of missing ones.
    if (file_exists(location, FileRef{Drive::kDefault, std::string(m.table) + ".dbf"})) return false;
  }
  return true;
}

Status create_estimate_files(WorkAreas& areas, std::string_view est_no) {
  std::string name;
  CW_RETURN_IF_ERROR(estimate_file_name(est_no, &name));
  const int remembered = areas.selected();
  CW_RETURN_IF_ERROR(areas.select(2));
  Status st = areas.close();
  // Marked until its index is built: a crash in between leaves a table that
  // gets its index when it is next opened with it.
  if (st.ok()) st = areas.create_from_template(name, kSampleTable, /*index_to_follow=*/true);
  if (st.ok()) st = areas.index_on(kEstimateKey, name);
  // Runs after a failure too, so area 2 is closed even then. Its own error is reported only when
  // no earlier step failed, which keeps the first cause.
  Status closed = areas.close();
  if (st.ok()) st = closed;
  (void)areas.select(remembered);
  return st;
}

Status delete_estimate_files(DataLocation& location, std::string_view est_no) {
  std::string name;
  CW_RETURN_IF_ERROR(estimate_file_name(est_no, &name));
  // The table goes first: a failure here returns with the index not yet touched, and a stop
  // between the two leaves an index without a table, not a table without its index.
  CW_RETURN_IF_ERROR(erase_file(location, FileRef{Drive::kDefault, name + ".dbf"}));
  return erase_file(location, FileRef{Drive::kDefault, name + ".ntx"});
}

}  // namespace cw::data
