/*
 * Makes a database cluster with initdb in a temporary folder and runs postgres on it as a direct
 * child process, whose id the object keeps. Construction finds the programs, makes the folder,
 * settles which user owns it, runs initdb, starts the server and creates the database; a step that
 * fails leaves its reason in error_ and ends the sequence. start() polls through psql() until the
 * server answers. stop_immediately() followed by start() gives a crash and a restart on the same
 * data.
 */
#include "tests/support/private_postgres.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace cw::testing {

namespace {

namespace fs = std::filesystem;

// The newest server installed (/usr/lib/postgresql/NN/bin).
std::string server_bin() {
  std::string best;
  int best_version = -1;
  std::error_code ec;
  // With an error code, a missing folder gives an empty loop instead of an exception, and the
  // result stays empty.
  for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    const std::string v = e.path().filename().string();
    // Versions compare as numbers, so 15 beats 9, which text order would put last; a name that
    // does not start with a number counts as 0.
    const int version = std::atoi(v.c_str());
    if (version > best_version && fs::exists(e.path() / "bin" / "postgres")) {
      best_version = version;
      best = (e.path() / "bin").string();
    }
  }
  return best;
}

std::string quoted(const std::string& s) {
  std::string q = "'";
  // A quote inside the text closes the quoting, adds an escaped quote and opens it again: it's
  // becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

PrivatePostgres::PrivatePostgres() {
  bin_ = server_bin();
  if (bin_.empty()) {
    error_ = "no PostgreSQL server under /usr/lib/postgresql (package postgresql)";
    return;
  }
  std::string tmpl = (fs::temp_directory_path() / "cw-pg-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) {
    error_ = "mkdtemp failed";
    return;
  }
  // Set only once the folder exists, because the destructor removes whatever folder is named here.
  dir_ = tmpl;
  // For an ordinary user the two ids stay -1, which makes the child processes skip the change of
  // user.
  if (::geteuid() == 0) {
    const passwd* pw = ::getpwnam("postgres");
    if (!pw) pw = ::getpwnam("nobody");
    if (!pw) {
      error_ = "running as root, and there is no postgres or nobody user to run the server";
      return;
    }
    owner_uid_ = static_cast<int>(pw->pw_uid);
    owner_gid_ = static_cast<int>(pw->pw_gid);
    if (::chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
      error_ = "cannot give " + dir_ + " to the server's user";
      return;
    }
    // The folders above must let that user in.
    ::chmod(dir_.c_str(), 0700);
  }
  // Trust authentication lets psql in without a password, and -U makes kUser the cluster's
  // superuser, who may then create the database.
  if (!run_as_owner(bin_ + "/initdb -N -A trust -E UTF8 --locale=C -U " + kUser + " -D " + quoted(dir_ + "/data") +
                    " >" + quoted(dir_ + "/initdb.log") + " 2>&1")) {
    // The constructor returns normally, so the destructor still runs: the log can be read only
    // while the object lives.
    error_ = "initdb failed (see " + dir_ + "/initdb.log)";
    return;
  }
  if (!start()) return;
  // Connects to the "postgres" database, which initdb makes, since kDatabase does not exist yet.
  const std::string made = psql("CREATE DATABASE " + std::string(kDatabase), "postgres");
  if (made.rfind("ERROR", 0) == 0) error_ = "cannot create the database: " + made;
}

PrivatePostgres::~PrivatePostgres() {
  // The test matters: kill with -1 would signal every process the caller may signal, not one
  // server.
  if (pid_ > 0) {
    ::kill(pid_, SIGINT);  // fast shutdown
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (!dir_.empty()) {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
}

std::string PrivatePostgres::target() const {
  return "host=" + dir_ + " dbname=" + kDatabase + " user=" + kUser;
}

bool PrivatePostgres::run_as_owner(const std::string& command) const {
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (owner_uid_ >= 0) {
      // The groups must go first, while the process is still root; after setuid it could no longer
      // change them.
      if (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(owner_gid_)) != 0 ||
          ::setuid(static_cast<uid_t>(owner_uid_)) != 0)
        ::_exit(127);
    }
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Overwrites pid_, so an earlier server must have been stopped before this is called again.
bool PrivatePostgres::start() {
  const std::string log = dir_ + "/server.log";
  pid_ = ::fork();
  if (pid_ < 0) {
    error_ = "fork failed";
    return false;
  }
  if (pid_ == 0) {
    if (owner_uid_ >= 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(owner_gid_)) != 0 ||
          ::setuid(static_cast<uid_t>(owner_uid_)) != 0)
        ::_exit(127);
    }
    // Opened after the change of user, so the server's user owns the log; appending keeps the
    // earlier messages over a restart.
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
    const std::string postgres = bin_ + "/postgres";
    const std::string data = dir_ + "/data";
    ::execl(postgres.c_str(), "postgres", "-D", data.c_str(), "-k", dir_.c_str(), "-c", "listen_addresses=",
            "-c", "fsync=off", "-c", "max_connections=20", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // 300 rounds of 50 ms make the 15 s of the message, not counting the time psql itself takes.
  for (int i = 0; i < 300; ++i) {
    if (fs::exists(dir_ + "/.s.PGSQL.5432") && psql("SELECT 1", "postgres") == "1\n") return true;
    int status = 0;
    // waitpid returns 0 while the server runs. Once it returns the id, the process has been reaped
    // and pid_ must not be signalled or waited for again.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      error_ = "the server ended at start (see " + log + ")";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // pid_ is kept here, so the destructor still stops the slow server.
  error_ = "the server did not answer within 15 s (see " + log + ")";
  return false;
}

void PrivatePostgres::stop_immediately() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGQUIT);
  // Waits for the process to end, so that a following start() does not meet the old server.
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

std::string PrivatePostgres::psql(const std::string& sql, const std::string& database) const {
  static int counter = 0;
  const std::string base = dir_ + "/psql-" + std::to_string(++counter);
  // Passing the SQL in a file spares quoting it for the shell.
  std::ofstream(base + ".sql") << sql;
  const std::string cmd = bin_ + "/psql -X -q -A -t -v ON_ERROR_STOP=1 -h " + quoted(dir_) + " -U " + kUser +
                          " -d " + quoted(database) + " -f " + quoted(base + ".sql") + " >" + quoted(base + ".out") +
                          " 2>" + quoted(base + ".err");
  const int raw = std::system(cmd.c_str());
  std::stringstream out, err;
  // A query without rows leaves an empty file; inserting it only sets the stream's fail bit, and
  // str() still gives "".
  out << std::ifstream(base + ".out").rdbuf();
  err << std::ifstream(base + ".err").rdbuf();
  std::remove((base + ".sql").c_str());
  std::remove((base + ".out").c_str());
  std::remove((base + ".err").c_str());
  // ON_ERROR_STOP is what makes psql exit with a failure when a statement in the file fails.
  if (!WIFEXITED(raw) || WEXITSTATUS(raw) != 0) return "ERROR: " + err.str();
  return out.str();
}

}  // namespace cw::testing
