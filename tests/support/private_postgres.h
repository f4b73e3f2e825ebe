#pragma once
// A PostgreSQL server of the tests' own: a cluster made by initdb in a fresh
// folder, listening only on a Unix socket in that folder (no TCP port), its
// database "office" ready. When the tests run as root the server runs as the
// system's postgres user (the server refuses root), the folder made theirs.
// The server is stopped by its process id, and the folder removed, when the
// object goes.
#include <string>

namespace cw::testing {

class PrivatePostgres {
 public:
  static constexpr const char* kDatabase = "office";
  static constexpr const char* kUser = "claims";

  PrivatePostgres();
  ~PrivatePostgres();
  PrivatePostgres(const PrivatePostgres&) = delete;
  PrivatePostgres& operator=(const PrivatePostgres&) = delete;

  // Empty when the server runs; else what went wrong.
  const std::string& error() const { return error_; }
  const std::string& folder() const { return dir_; }
  // A libpq connection string for the database.
  std::string target() const;

  // Runs SQL through psql (unaligned, tuples only); its output, or
  // "ERROR: ..." when psql failed.
  std::string psql(const std::string& sql, const std::string& database = kDatabase) const;

  // Stops the server at once, as a crash would (immediate shutdown: open
  // connections are cut, nothing is cleaned up), and starts it again.
  void stop_immediately();
  bool start();
  int pid() const { return pid_; }

 private:
  bool run_as_owner(const std::string& command) const;

  std::string dir_;
  std::string bin_;  // the server's programs
  int pid_ = -1;
  int owner_uid_ = -1, owner_gid_ = -1;
  std::string error_;
};

}  // namespace cw::testing
