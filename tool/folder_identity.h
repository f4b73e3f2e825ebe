#pragma once
// A data location's identity in the office database: a random UUID kept in
// the file FOLDER.ID beside the tables, made the first time the folder is
// published and never changed after, so the folder's estimates keep their
// place in the database when the folder moves to another disk or machine
// (a restored backup carries it along).
#include <string>

#include "data/status.h"
#include "tool/data_session.h"

namespace cw::tool {

inline constexpr const char* kFolderIdFile = "FOLDER.ID";

// The folder's identity; when it has none and `create` is set, one is made
// and written (created exclusive, synced, the folder synced). A FOLDER.ID
// that does not hold one UUID is damage, named as such.
data::Status folder_identity(DataSession& session, bool create, std::string* id);

// Whether a text is a UUID as the file keeps it (8-4-4-4-12 hex digits,
// lower case).
bool is_folder_id(const std::string& text);

}  // namespace cw::tool
