#pragma once
// A table read while the program may be changing it, without the folder
// lock: its committed state. The header's record count never counts a
// record that is not whole (a record appended is written and synced before
// the count), so the records it counts when the file is opened are read and
// the ones appended since are not. A record the program rewrites in place
// at the same instant may be read half old, half new: every record is
// therefore checked (its deletion mark, its numbers and dates well formed)
// and read again until two reads agree. A pack writes a new file and
// renames it into place; the file opened here stays the one it was.
//
// The order of the index is taken from the records themselves, not from the
// index file, which the program may be writing: the records' keys are
// sorted (equal keys by record number), as an index build sorts them.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "data/dbf_file.h"
#include "data/record.h"
#include "data/status.h"
#include "tool/data_session.h"

namespace cw::tool {

class CommittedTable {
 public:
  // NAME.dbf of the data location, read-only; Status::NotFound when missing.
  static data::Status open(DataSession& session, std::string_view name, std::unique_ptr<CommittedTable>* out);

  const data::TableLayout& layout() const { return dbf_->layout(); }
  uint32_t record_count() const { return dbf_->record_count(); }
  const std::string& path() const { return dbf_->path(); }

  // Record `recno`, checked and read again until two reads agree.
  data::Status read(uint32_t recno, std::string* bytes);

  // Every record not marked deleted, in the order of `key_expr` (equal keys
  // by record number).
  data::Status for_each_in_key_order(std::string_view key_expr,
                                     const std::function<data::Status(const data::Record&)>& visit);

 private:
  explicit CommittedTable(std::unique_ptr<data::DbfFile> dbf) : dbf_(std::move(dbf)) {}
  std::unique_ptr<data::DbfFile> dbf_;
};

// Whether a record's bytes are well formed: a deletion mark, numbers of
// digits, blanks, sign and point, dates of eight digits or blank.
bool record_well_formed(const data::Record& r);

}  // namespace cw::tool
