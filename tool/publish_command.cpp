/*
 * Carries out one request to publish a data folder or to show how it stands against the office's
 * database. The folder is opened before the database is connected to, so an unreadable folder ends
 * the run without a connection. A status request then compares the two and returns; otherwise the
 * tables are set up if asked for, the folder's identity is fetched and the estimates are written.
 * Results go to `out`, warnings and failures to `err`, and the exit code is kExitOk only when
 * nothing failed.
 */
#include <memory>

#include "tool/commands.h"
#include "tool/data_session.h"
#include "tool/folder_identity.h"
#include "tool/publish.h"

namespace cw::tool {

namespace {

void say_list(std::ostream& out, const char* what, const std::vector<std::string>& list) {
  if (list.empty()) return;
  out << what << ":";
  for (const auto& n : list) out << " " << n;
  out << "\n";
}

int status_report(DataSession& session, OfficeDatabase& db, const PublishOptions& options, std::ostream& out,
                  std::ostream& err) {
  std::string id;
  // Passes false where publishing passes true, and takes an empty id with an ok status as a folder
  // without an identity.
  data::Status st = folder_identity(session, false, &id);
  FolderStatus status;
  if (st.ok()) st = folder_status(session, id.empty() ? std::string("00000000-0000-0000-0000-000000000000") : id, db,
                                  options.estimates, &status);
  if (!st.ok()) {
    err << "claimwright-tool: " << st.message() << "\n";
    return kExitFailed;
  }
  // folder_known is asked first: master_changed says something only about a folder the database
  // already holds.
  out << (status.folder_known ? (status.master_changed ? "register, trades and cost codes: changed\n"
                                                       : "register, trades and cost codes: unchanged\n")
                              : "this folder has not been published to " + db.where() + " yet\n");
  // Indexed by the numeric value of PublishState, so the size and the summary below depend on its
  // order: new, changed, unchanged, gone. A fifth state would need a fifth slot.
  size_t counts[4] = {0, 0, 0, 0};
  for (const EstimateState& e : status.estimates) {
    out << e.number << ": " << publish_state_name(e.state);
    if (e.state != PublishState::kGone) out << " (" << e.lines << (e.lines == 1 ? " line)" : " lines)");
    out << "\n";
    ++counts[static_cast<int>(e.state)];
  }
  for (const auto& p : status.problems) err << "claimwright-tool: " << p << "\n";
  out << counts[0] << " new, " << counts[1] << " changed, " << counts[2] << " unchanged, " << counts[3]
      << " gone\n";
  // Differences are no failure; an estimate that could not be read is, even though the others were
  // listed.
  return status.problems.empty() ? kExitOk : kExitFailed;
}

}  // namespace

int publish_command(const PublishOptions& options, const DatabaseConnector& connect, std::ostream& out,
                    std::ostream& err) {
  if (options.password_in_target)
    err << "claimwright-tool: warning: a password given with --db can be read by every user of this machine "
           "while the command runs; keep it in ~/.pgpass (or the file PGPASSFILE names) instead\n";
  std::unique_ptr<DataSession> session;
  // Publishing only reads the folder: one the program has open is read as
  // what it has saved.
  data::Status st = DataSession::open_for_reading(options.folder, false, &session);
  if (!st.ok()) {
    err << "claimwright-tool: " << st.message() << "\n";
    return kExitFailed;
  }
  if (session->in_use())
    err << "claimwright-tool: the folder is in use by the program: publishing what it has saved (a line being "
           "entered now goes with the next publish)\n";
  std::unique_ptr<OfficeDatabase> db;
  st = connect(options.database, &db);
  if (!st.ok()) {
    err << "claimwright-tool: " << st.message() << "\n";
    return kExitFailed;
  }
  // Comes before the set-up step, so a status request given together with init creates no tables.
  if (options.status) return status_report(*session, *db, options, out, err);

  if (options.init) {
    int from = 0;
    st = migrate_schema(*db, &from);
    if (!st.ok()) {
      err << "claimwright-tool: the Claimwright tables could not be set up: " << st.message() << "\n";
      return kExitFailed;
    }
    // `from` is the version found before the steps ran, so 0 means the tables were just created.
    if (from == kOfficeSchemaVersion)
      out << "the Claimwright tables of " << db->where() << " are up to date (version " << from << ")\n";
    else if (from == 0)
      out << "the Claimwright tables of " << db->where() << " were created (version " << kOfficeSchemaVersion << ")\n";
    else
      out << "the Claimwright tables of " << db->where() << " were brought from version " << from << " to "
          << kOfficeSchemaVersion << "\n";
  }

  std::string id;
  st = folder_identity(*session, true, &id);
  PublishReport report;
  if (st.ok()) st = publish_folder(*session, id, *db, options.estimates, out, &report);
  if (!st.ok()) {
    err << "claimwright-tool: " << st.message() << "\n";
    return kExitFailed;
  }
  out << report.published.size() << " published, " << report.unchanged.size() << " unchanged, "
      << report.removed.size() << " removed, " << report.failed.size() << " not published (" << db->where() << ")\n";
  if (!report.failed.empty()) {
    err << "claimwright-tool: not every estimate was published; each one listed as published is whole in the "
           "database, each other one is as it was there before\n";
    // Repeats on `err` what went through, so the error output alone shows which estimates are in
    // place, as in "published: 00123 00124".
    say_list(err, "published", report.published);
    if (report.stopped) err << "claimwright-tool: the connection was lost; the estimates after it were not tried\n";
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace cw::tool
