// claimwright-tool salvage: the whole records of a damaged table in a new
// table with its index, and a report of what was not kept and why.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "data/data_location.h"
#include "data/file_name.h"
#include "data/folder_lock.h"
#include "tool/commands.h"
#include "tool/table_salvage.h"

namespace cw::tool {

namespace {

// Only a dot after the last slash counts: "data/JOB.dbf" has an extension, "data.old/JOB" and
// "../JOB" have none.
bool has_extension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

std::string last_part(const std::string& folder) {
  const size_t slash = folder.find_last_of('/');
  return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

}  // namespace

int salvage_command(const SalvageOptions& options, std::ostream& out, std::ostream& err) {
  data::PosixFileSystem fs;
  std::string table = options.table;
  // The name is tried as typed first, so a table file without an extension is still found.
  if (!fs.exists(table) && !has_extension(table)) table += ".dbf";
  if (!fs.exists(table) || fs.is_directory(table)) {
    err << "claimwright-tool: no table " << options.table << "\n";
    return kExitFailed;
  }
  // The program's lock on its start folder: the table's folder, or the
  // folder holding it when it is drive B:'s.
  std::string folder = data::folder_of(table);
  if (folder.empty()) folder = ".";
  const std::string parent = data::folder_of(folder);
  // "data/B/JOB.dbf" locks "data", "B/JOB.dbf" locks the current folder and "data/JOB.dbf" locks
  // "data".
  const std::string start =
      data::equals_ignore_case(last_part(folder), "B") ? (parent.empty() ? std::string(".") : parent) : folder;
  std::unique_ptr<data::FolderLock> lock;
  // Held until the function returns, through the reading and the writing. It comes before the
  // output folder is made, so a refused lock leaves nothing behind.
  data::Status st = data::FolderLock::acquire(start, &lock);
  if (!st.ok()) {
    err << "claimwright-tool: " << st.message() << "\n";
    return kExitFailed;
  }
  std::string output = options.output;
  if (output.empty()) {
    const std::string into = data::join_path(folder, "salvaged");
    // A folder left by an earlier salvage is used again.
    if (::mkdir(into.c_str(), 0755) != 0 && errno != EEXIST) {
      err << "claimwright-tool: cannot create the folder " << into << ": " << std::strerror(errno) << "\n";
      return kExitFailed;
    }
    // Keeps the table's own name, so the new files can be moved into place without renaming; the
    // separate folder is what lets salvage_table accept the name. data/JOB.dbf goes to
    // data/salvaged/JOB.dbf.
    std::string name = last_part(table);
    output = data::join_path(into, name);
  } else if (!has_extension(output)) {
    output += ".dbf";
  }

  SalvageResult r;
  st = salvage_table(table, output, *options.clock, &r);
  if (!st.ok()) {
    err << "claimwright-tool: " << table << ": " << st.message() << "; nothing was salvaged\n";
    return kExitFailed;
  }
  out << table << ": " << r.kept << (r.kept == 1 ? " record" : " records") << " kept";
  if (r.kept_marked_deleted > 0) out << " (" << r.kept_marked_deleted << " of them marked deleted, as they were)";
  out << ", " << r.not_kept << " not kept\n";
  for (const auto& n : r.header_notes) out << "  " << n << "\n";
  for (const auto& l : r.not_kept_lines) out << "  " << l << "\n";
  if (r.more_not_kept) out << "  (and more records not kept, not listed)\n";
  out << "written: " << r.table_written;
  if (!r.index_written.empty()) out << " with its index " << r.index_written;
  out << "\n";
  // The records are already written by now, so a missing index is told on `out` and does not
  // change the exit code.
  if (!r.index_problem.empty()) out << "its index could not be built: " << r.index_problem << "\n";
  out << "The damaged table is unchanged. To use the new one, leave the program, put the damaged files aside and "
         "move the new ones into their place.\n";
  // Also the result when records were lost: the counts and lines above tell how many and why.
  return kExitOk;
}

}  // namespace cw::tool
