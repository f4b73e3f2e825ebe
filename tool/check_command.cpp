/*
 * Opens a data folder, runs the check over its files and turns the number found broken into the
 * exit status. Each verdict goes to `out` as it comes, while the progress bar and the complaints
 * go to `err`, so the verdicts can be redirected on their own.
 */
#include "tool/commands.h"
#include "tool/data_check.h"
#include "tool/data_session.h"
#include "tool/progress_bar.h"

namespace cw::tool {

int check_command(const CheckOptions& options, std::ostream& out, std::ostream& err) {
  std::unique_ptr<DataSession> session;
  // Without --repair nothing is changed, so a folder in use is read too.
  data::Status st = options.repair ? DataSession::open(options.folder, true, &session)
                                   : DataSession::open_for_reading(options.folder, true, &session);
  if (!st.ok()) {
    err << "claimwright-tool: " << st.message() << "\n";
    return kExitFailed;
  }
  if (session->in_use())
    err << "claimwright-tool: the folder is in use by the program: checking what it has saved\n";
  ProgressBar bar(err, options.progress);
  CheckObserver observer;
  observer.on_file = [&](const FileVerdict& v) { bar.print_line(out, v.file + ": " + v.verdict); };
  observer.on_progress = [&](size_t done, size_t total) { bar.update(done, total); };
  const size_t broken = check_data_location(*session, options.repair, observer);
  // The bar and the summary below share `err`, so the bar has to be gone before the summary is
  // written.
  bar.clear();
  if (broken > 0) {
    err << "claimwright-tool: " << broken << (broken == 1 ? " file is" : " files are") << " not whole"
        << (options.repair ? "" : " (--repair rebuilds damaged indexes)") << "\n";
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace cw::tool
