#pragma once
// The office database on a PostgreSQL server, through libpq: the only code
// of the project that includes it.
#include <memory>
#include <string>

#include "tool/office_database.h"

namespace cw::tool::postgres {

// Connects as libpq does (a URI or "key=value" connection string; the
// environment, the password file and the service file for what it leaves
// out), with the client encoding UTF-8.
data::Status connect(const std::string& target, std::unique_ptr<OfficeDatabase>* out);

// Whether a connection target carries a password of its own (which the
// command line would show to every user of the machine).
bool target_has_password(const std::string& target);

}  // namespace cw::tool::postgres
