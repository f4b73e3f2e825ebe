#pragma once
// The fixed tables of the program: their files, fields, index keys, and the
// life of an estimate's two files.
//
// | Table                 | Table file | Index file | Key expression   |
// |-----------------------|------------|------------|------------------|
// | estimate register     | ES_IDENT   | Es_estx    | "Est_no"         |
// | trades                | ES_TRADE   | Es_tradx   | "Trade"          |
// | standard cost codes   | ES_COSTH   | Es_costx   | "Costcode"       |
// | vendors               | ES_VEND    | Es_vendx   | "vend_no"        |
// | estimate detail table | the estimate number (trailing blanks dropped) | same | "phase+Costcode" |
// | template              | SAMPLE     | none       |                  |
#include <string>
#include <string_view>
#include <vector>

#include "data/data_location.h"
#include "data/status.h"
#include "data/table_layout.h"
#include "data/work_areas.h"

namespace cw::data {

struct MasterTable {
  const char* table;       // table file name without extension
  const char* index;       // index file name without extension
  const char* key_expr;    // index key expression
  const TableLayout& (*layout)();
};

const TableLayout& es_ident_layout();   // 22 fields, EST_NO first; LENDER is C 26
const TableLayout& es_trade_layout();
const TableLayout& es_costh_layout();   // COSTCODE first
const TableLayout& es_vend_layout();    // 21 fields
const TableLayout& estimate_layout();   // the estimate detail table, 14 fields
const TableLayout& sample_layout();     // FIELD_NAME C10, FIELD_TYPE C1, FIELD_LEN N3, FIELD_DEC N3

// Es_ident, Es_trade, Es_costh, Es_vend, in that order.
const std::vector<MasterTable>& master_tables();

inline constexpr const char* kSampleTable = "SAMPLE";
inline constexpr const char* kEstimateKey = "phase+Costcode";

// The key expression this program builds an index of that name on: the
// master indexes by name, any other index of a table with PHASE and
// COSTCODE fields "phase+Costcode"; "" otherwise.
std::string standard_key_expression(std::string_view index_name, const TableLayout& layout);

inline constexpr const char* kSettingsBaseName = "OWNER";

// True for the base name of one of the program's own files, in any letter
// case: the master tables and their indexes, SAMPLE and OWNER.
bool is_program_file_name(std::string_view base);

// Status::Corrupt when `table` lacks a field of `expected` (by name and
// type): a foreign or damaged file under the name of one of these tables,
// which the modules could not read as theirs.
Status check_fields(const Table& table, const TableLayout& expected);
// The first field of `expected` that `have` lacks, by name and type; ""
// when it has them all.
std::string first_missing_field(const TableLayout& have, const TableLayout& expected);

// The base name of an estimate's files: the number without trailing blanks,
// checked (Status::Invalid for a number that could not be a safe file name,
// and for one of the program's own names, which the estimate's files would
// replace).
Status estimate_file_name(std::string_view est_no, std::string* out);

// At every start: removes the scratch files a crash left (data/atomic_file.h)
// in drive A's folder and the data folder, builds the index of a master
// table that has none, and
// writes SAMPLE with its 14 records (whole, beside and renamed) when it is
// missing or damaged (unreadable, or lacking the record of an estimate
// field). A master table that is missing is created empty with its index
// only when `create_missing` (the first start, is_first_start); otherwise
// opening it raises the open-error prompt naming it (a missing register
// would hide every estimate whose files remain), and a decline is returned.
// Tables that exist with their indexes are not touched. Uses scratch areas
// only.
Status ensure_master_tables(WorkAreas& areas, bool create_missing = true);

// The first start in a data location: no settings file on drive A and no
// master table on the default drive.
bool is_first_start(DataLocation& location);

// A new estimate's files: the detail table created from SAMPLE (replacing any
// file of that name) and its index on "phase+Costcode", both named after the
// estimate number. Uses work area 2 (closing what it held) and leaves it
// closed; the selected area is restored.
Status create_estimate_files(WorkAreas& areas, std::string_view est_no);

// Erases the estimate's table file and then its index file from the data
// location; a file that is not there is passed over.
Status delete_estimate_files(DataLocation& location, std::string_view est_no);

}  // namespace cw::data
