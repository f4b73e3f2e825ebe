#pragma once
// Publishing a data folder into the office's database: the estimate
// register, the trades, the cost codes and the chosen estimates (every one
// the register names, by default), each estimate with its lines, phase
// totals and summary figures as the reports print them.
//
// Every row carries the folder's identity (tool/folder_identity.h), so the
// estimates of many adjusters' folders stand side by side, and two folders'
// estimate 00123 stay apart. Each estimate is written in a transaction of
// its own, whole or not at all, and only when it changed: an estimate keeps
// a digest of everything published of it, and one whose digest the database
// already holds is passed over, so publishing twice changes nothing. An
// estimate the database holds for the folder but the folder no longer has
// is removed, with its lines, when the whole folder is published.
//
// The schema lives in the database's schema "claimwright" and carries its
// version (docs/OFFICE_DATABASE.md); migrate_schema() creates it or brings
// it up to date, the publisher refuses a database of another version.
#include <ostream>
#include <string>
#include <vector>

#include "data/status.h"
#include "tool/data_session.h"
#include "tool/office_database.h"

namespace cw::tool {

inline constexpr int kOfficeSchemaVersion = 1;

// The version of the schema the database holds (0: none yet).
data::Status office_schema_version(OfficeDatabase& db, int* version);
// Creates the schema, or applies the steps from the version it has to this
// one, in one transaction; *from tells the version found.
data::Status migrate_schema(OfficeDatabase& db, int* from);

enum class PublishState {
  kNew,        // in the folder, not in the database
  kChanged,    // in both, the folder's differs
  kUnchanged,  // in both, alike
  kGone,       // in the database only
};
const char* publish_state_name(PublishState s);

struct EstimateState {
  std::string number;
  PublishState state = PublishState::kNew;
  size_t lines = 0;  // in the folder (0 when gone)
};

// What the database holds for this folder against the folder, for the
// chosen estimates (all when empty); reads only. A register or trade or
// cost code table that differs from the database's is `master_changed`.
struct FolderStatus {
  bool folder_known = false;   // the database has published this folder before
  bool master_changed = false;
  std::vector<EstimateState> estimates;
  std::vector<std::string> problems;  // estimates that cannot be read, one line each
};
data::Status folder_status(DataSession& session, const std::string& folder_id, OfficeDatabase& db,
                           const std::vector<std::string>& chosen, FolderStatus* out);

struct PublishReport {
  bool master_published = false;       // register, trades and cost codes written
  std::vector<std::string> published;  // estimates written (new or changed)
  std::vector<std::string> unchanged;
  std::vector<std::string> removed;    // gone from the folder, removed from the database
  std::vector<std::string> failed;     // "00123: why", not written (as before in the database)
  bool stopped = false;                // the connection was lost: what follows `failed` was not tried
};

// Publishes; each estimate's outcome is said on `progress` as it is known
// ("00123: published (12 lines)"). The Status is an error only when
// nothing could be published (no schema, the folder's master data refused);
// the failures of single estimates are in the report.
data::Status publish_folder(DataSession& session, const std::string& folder_id, OfficeDatabase& db,
                            const std::vector<std::string>& chosen, std::ostream& progress, PublishReport* report);

}  // namespace cw::tool
