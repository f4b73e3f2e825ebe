#pragma once
// The office's database as the publisher sees it: one connection that runs
// SQL statements with text parameters and hands back rows as texts. The
// real one is PostgreSQL through libpq (tool/postgres/, constructed only in
// tool/main.cpp); the tests also use a scripted double that loses its
// connection after a given number of statements.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/status.h"

namespace cw::tool {

// A parameter or a column value; no value is SQL's NULL.
using SqlValue = std::optional<std::string>;
using SqlParams = std::vector<SqlValue>;
using SqlRows = std::vector<std::vector<SqlValue>>;

class OfficeDatabase {
 public:
  virtual ~OfficeDatabase() = default;
  // Runs one statement ($1, $2, ... stand for `params`); the rows it
  // returns go to `rows` when given. A refused statement or a lost
  // connection is an error whose message comes from the server.
  virtual data::Status run(const std::string& sql, const SqlParams& params = {}, SqlRows* rows = nullptr) = 0;
  // Where the connection goes, for messages: user, database and server,
  // never a password.
  virtual std::string where() const = 0;
};

// Opens a connection from a URI or a connection string; "" takes the
// client library's defaults (PGHOST, PGDATABASE, ~/.pgpass, a service file).
using DatabaseConnector = std::function<data::Status(const std::string& target, std::unique_ptr<OfficeDatabase>*)>;

}  // namespace cw::tool
