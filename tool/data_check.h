#pragma once
// Checking a data location: every table and index the program opens (the
// four master tables, SAMPLE, the estimate file of every estimate in the
// register and any other estimate file in the folder) and the settings file.
//
// A table is checked as the program opens it (its header against its size,
// its fields against those the program reads) and read to its end. Its
// index is checked as the program attaches it (the stamp that ties it to
// the table, its key expression, the table's record count) and then walked
// whole and compared with the index a rebuild from the table would give:
// the same (key, record) entries in the same order. Every record is read
// once and every index entry visited once, so the cost is linear in the
// data.
//
// Repairing rebuilds an index that is missing, damaged or does not match
// its table, written beside it and renamed into place as the program builds
// indexes. It never changes a table's records: a table that is damaged
// itself is only reported.
#include <cstddef>
#include <functional>
#include <string>

#include "tool/data_session.h"

namespace cw::tool {

struct FileVerdict {
  std::string file;     // the file's name as it is in the folder (or would be)
  std::string verdict;  // "ok", or what is wrong, in the user's words
  bool whole = true;    // true also for a file repaired whole
};

struct CheckObserver {
  std::function<void(const FileVerdict&)> on_file;
  std::function<void(size_t done, size_t total)> on_progress;  // may be empty
};

// Reports every file to `observer`; returns how many are not whole.
size_t check_data_location(DataSession& session, bool repair, const CheckObserver& observer);

}  // namespace cw::tool
