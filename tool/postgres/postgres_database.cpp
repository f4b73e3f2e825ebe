/*
 * Runs SQL on a PostgreSQL server behind the OfficeDatabase interface. connect checks the target's
 * syntax, opens the connection and hands it to a PostgresDatabase, which owns it from then on and
 * closes it in its destructor. run sends the SQL with its parameters, copies any result into
 * SqlRows as text and turns a failure into a Status, whose code tells a lost connection from a
 * refused statement.
 */
#include "tool/postgres/postgres_database.h"

#include <libpq-fe.h>

#include <memory>
#include <string>
#include <vector>

namespace cw::tool::postgres {

namespace {

using data::Status;

// The server's words for a failure, on one line.
std::string one_line(const char* message) {
  std::string s = message ? message : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  for (char& c : s)
    if (c == '\n') c = ' ';
  return s.empty() ? "the server gave no reason" : s;
}

class PostgresDatabase : public OfficeDatabase {
 public:
  // Takes over a connection that is already open: connect passes it on only after checking its
  // status.
  explicit PostgresDatabase(PGconn* conn) : conn_(conn) {}
  ~PostgresDatabase() override { PQfinish(conn_); }

  Status run(const std::string& sql, const SqlParams& params, SqlRows* rows) override {
    // The pointers lead into the strings of params, which outlive the call. A null pointer is how
    // libpq takes an SQL NULL, so an empty string stays distinct from it.
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const SqlValue& p : params) values.push_back(p ? p->c_str() : nullptr);
    // Without parameters the simple protocol runs it, which also takes
    // several statements at once (a schema step).
    std::unique_ptr<PGresult, decltype(&PQclear)> res(
        values.empty() ? PQexec(conn_, sql.c_str())
                       : PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                                      nullptr, nullptr, 0),
        &PQclear);
    // libpq can return no result at all, for example when it cannot send the command; that counts
    // as a fatal error.
    const ExecStatusType status = res ? PQresultStatus(res.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      const char* why = res ? PQresultErrorMessage(res.get()) : nullptr;
      if (!why || !*why) why = PQerrorMessage(conn_);
      // A lost connection gives IoError, on which publish_folder stops; a statement the server
      // refused gives Invalid, and the connection can still be used.
      if (PQstatus(conn_) != CONNECTION_OK) return Status::IoError("the connection to " + where() + " was lost: " + one_line(why), 0);
      return Status::Invalid(one_line(why));
    }
    if (rows) {
      rows->clear();
      const int n = PQntuples(res.get()), columns = PQnfields(res.get());
      rows->reserve(static_cast<size_t>(n));
      for (int r = 0; r < n; ++r) {
        std::vector<SqlValue> row;
        row.reserve(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) {
          if (PQgetisnull(res.get(), r, c)) {
            row.emplace_back(std::nullopt);
          } else {
            row.emplace_back(std::string(PQgetvalue(res.get(), r, c), static_cast<size_t>(PQgetlength(res.get(), r, c))));
          }
        }
        rows->push_back(std::move(row));
      }
    }
    return Status::Ok();
  }

  std::string where() const override {
    const char* host = PQhost(conn_);
    const char* port = PQport(conn_);
    std::string w = std::string("database ") + PQdb(conn_) + " as " + PQuser(conn_) + " on ";
    // libpq names a Unix socket by its directory, an absolute path.
    if (host && *host == '/') {
      w += std::string("the socket in ") + host;
    } else {
      w += host && *host ? host : "localhost";
      if (port && *port) w += std::string(":") + port;
    }
    return w;
  }

 private:
  PGconn* conn_;
};

}  // namespace

bool target_has_password(const std::string& target) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(target.c_str(), &error);
  if (error) PQfreemem(error);
  if (!options) return false;
  bool has = false;
  for (PQconninfoOption* o = options; o->keyword; ++o)
    if (std::string(o->keyword) == "password" && o->val && *o->val) has = true;
  PQconninfoFree(options);
  return has;
}

Status connect(const std::string& target, std::unique_ptr<OfficeDatabase>* out) {
  // A target that libpq cannot parse is refused before anything is sent;
  // its text is not repeated, since it may hold a password.
  if (!target.empty()) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(target.c_str(), &error);
    if (!options) {
      const std::string why = one_line(error);
      if (error) PQfreemem(error);
      return Status::Invalid("the database given with --db is not a connection URI or string: " + why);
    }
    PQconninfoFree(options);
  }
  // When a keyword comes twice libpq keeps the later value, so the encoding and application name
  // set here win over those in the target.
  const char* keywords[] = {"dbname", "client_encoding", "application_name", nullptr};
  const char* values[] = {target.c_str(), "UTF8", "claimwright-tool", nullptr};
  // The 1 makes libpq expand dbname as a whole URI or connection string.
  PGconn* conn = PQconnectdbParams(keywords, values, 1);
  if (!conn) return Status::IoError("out of memory connecting to the database", 0);
  if (PQstatus(conn) != CONNECTION_OK) {
    // The message belongs to the connection, so it is copied before PQfinish, which a failed
    // connection needs too.
    const std::string why = one_line(PQerrorMessage(conn));
    PQfinish(conn);
    return Status::IoError("cannot connect to the database: " + why, 0);
  }
  *out = std::make_unique<PostgresDatabase>(conn);
  return Status::Ok();
}

}  // namespace cw::tool::postgres
