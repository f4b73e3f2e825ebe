/*
 * Lays out a private CUPS installation in a temporary folder, runs cupsd from it as a child
 * process and adds two queues. A job passes from a client through the scheduler to the capture
 * script, which renames the finished copy into the "out" folder; take_job() polls for that file,
 * reads it and deletes it. The administration and lpstat commands name the private socket on their
 * own command line, so they work before the constructor has changed the environment. That change
 * comes last, after start() has succeeded.
 */
#include "tests/support/private_spooler.h"
#include "tests/support/file_bytes.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace cw::testing {

namespace {

namespace fs = std::filesystem;

void write_file(const std::string& path, const std::string& text, mode_t mode = 0644) {
  // The stream closes at the end of this statement, so the text is complete before chmod sets the
  // exact mode, whatever the umask.
  std::ofstream(path, std::ios::binary) << text;
  ::chmod(path.c_str(), mode);
}

// Polls `done` every 50 ms until it holds or `limit` has passed.
template <typename Condition>
bool wait_for(Condition done, std::chrono::milliseconds limit) {
  // The steady clock does not jump when the system's time is set.
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Tested before the deadline, so the condition is tried at least once even with a limit of
    // zero.
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace

PrivateSpooler::PrivateSpooler() {
  std::string tmpl = (fs::temp_directory_path() / "cw-spooler-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) {
    error_ = "mkdtemp failed";
    return;
  }
  dir_ = tmpl;
  // On failure the process's environment is left as it was.
  if (!start()) return;
  ::setenv("CUPS_SERVER", socket().c_str(), 1);
  ::setenv("HOME", dir_.c_str(), 1);
  ::unsetenv("LPDEST");
  ::unsetenv("PRINTER");
}

std::map<std::string, std::string> PrivateSpooler::env() const {
  // A map of values cannot remove a variable, so LPDEST and PRINTER are given empty where the
  // constructor unsets them.
  return {{"CUPS_SERVER", socket()}, {"HOME", dir_}, {"LPDEST", ""}, {"PRINTER", ""}};
}

// Runs once per folder: create_symlink throws when a link is already there. The order is fixed:
// folders and configuration, then the scheduler, then the queues, which need a scheduler that
// answers.
bool PrivateSpooler::start() {
  if (!fs::exists("/usr/sbin/cupsd")) {
    error_ = "no /usr/sbin/cupsd (scripts/bootstrap.sh installs Debian's cups)";
    return false;
  }
  // The backends run as the lp user: the folders they use must be open to it.
  ::chmod(dir_.c_str(), 0755);
  // "bin" must stand before "bin/backend", because create_directory makes one level only.
  for (const char* sub : {"bin", "bin/backend", "conf", "spool", "cache", "state", "tmp", "log", "out"})
    fs::create_directory(dir_ + "/" + sub);
  // Mode 01777 lets any user create files here, while the sticky bit keeps users from removing
  // each other's.
  for (const char* sub : {"spool", "cache", "state", "tmp", "log", "out"}) ::chmod((dir_ + "/" + sub).c_str(), 01777);
  // ServerBin below points to this "bin", so the scheduler looks there for its helpers. The links
  // lead to the installed ones; "backend" is a real folder and holds just the capture script.
  for (const char* link : {"filter", "daemon", "cgi-bin", "notifier", "monitor"})
    fs::create_symlink(std::string("/usr/lib/cups/") + link, dir_ + "/bin/" + link);
  // The device: copies the job (its sixth argument, else standard input) to
  // the path after "capture:", through a scratch file renamed into place so
  // that a test never reads half a job; the job's title (third argument)
  // goes beside it first.
  write_file(dir_ + "/bin/backend/capture",
             "#!/bin/sh\n"
             "if [ $# -eq 0 ]; then echo 'direct capture \"Unknown\" \"Test capture\"'; exit 0; fi\n"
             "out=\"${DEVICE_URI#capture:}\"\n"
             "printf '%s' \"$3\" > \"$out.title\"\n"
             "if [ $# -ge 6 ]; then cat \"$6\" > \"$out.part\"; else cat > \"$out.part\"; fi\n"
             "mv \"$out.part\" \"$out\"\n",
             0755);
  // The office printer's driver: PDF goes to the device as it is sent.
  write_file(dir_ + "/conf/pdf-printer.ppd",
             "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
             "*LanguageEncoding: ISOLatin1\n*PCFileName: \"CWPDF.PPD\"\n*Manufacturer: \"Test\"\n"
             "*Product: \"(PDF capture)\"\n*ModelName: \"PDF capture\"\n*ShortNickName: \"PDF capture\"\n"
             "*NickName: \"PDF capture\"\n*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n"
             "*ColorDevice: False\n*DefaultColorSpace: Gray\n*FileSystem: False\n*Throughput: \"1\"\n"
             "*cupsFilter2: \"application/pdf application/pdf 0 -\"\n"
             "*OpenUI *PageSize/Page Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n"
             "*DefaultPageSize: Letter\n*PageSize Letter/US Letter: \"<</PageSize[612 792]>>setpagedevice\"\n"
             "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n*CloseUI: *PageSize\n"
             "*DefaultImageableArea: Letter\n*ImageableArea Letter/US Letter: \"0 0 612 792\"\n"
             "*ImageableArea A4/A4: \"0 0 595 842\"\n*DefaultPaperDimension: Letter\n"
             "*PaperDimension Letter/US Letter: \"612 792\"\n*PaperDimension A4/A4: \"595 842\"\n");
  // The socket is the one address listened on, so a system scheduler can run beside this one.
  write_file(dir_ + "/conf/cupsd.conf",
             "Listen " + socket() +
                 "\n"
                 "Browsing No\nLogLevel warn\n"
                 "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n");
  // These settings move the scheduler's spool, cache, state, temporary files and logs from the
  // system's folders into the private one.
  write_file(dir_ + "/conf/cups-files.conf", "ServerRoot " + dir_ + "/conf\nServerBin " + dir_ + "/bin\nRequestRoot " +
                                                 dir_ + "/spool\nCacheDir " + dir_ + "/cache\nStateDir " + dir_ +
                                                 "/state\nTempDir " + dir_ + "/tmp\nAccessLog " + dir_ +
                                                 "/log/access_log\nErrorLog " + dir_ + "/log/error_log\nPageLog " +
                                                 dir_ + "/log/page_log\nGroup lp\n");

  // cupsd runs with -f, in the foreground, so pid_ stays the scheduler's own id and the destructor
  // can signal it and wait for it.
  pid_ = ::fork();
  if (pid_ == 0) {
    const std::string log = dir_ + "/log/cupsd.out";
    // Must come before the dup2, which then sends standard error to the same log file.
    if (std::FILE* f = std::freopen(log.c_str(), "w", stdout)) (void)f;
    ::dup2(STDOUT_FILENO, STDERR_FILENO);
    ::execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", (dir_ + "/conf/cupsd.conf").c_str(), "-s",
            (dir_ + "/conf/cups-files.conf").c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (pid_ < 0) {
    error_ = "fork failed";
    return false;
  }
  // lpstat -r says whether the scheduler answers (its exit status does not).
  const std::string answer = dir_ + "/log/lpstat-r.out";
  auto answers = [&] {
    // The variable is given on the command line because the constructor has not set it yet.
    const std::string line = "CUPS_SERVER='" + socket() + "' /usr/bin/lpstat -r >'" + answer + "' 2>&1";
    if (std::system(line.c_str()) != 0) return false;
    std::ifstream in(answer);
    std::string said;
    std::getline(in, said);
    return said == "scheduler is running";
  };
  // On a timeout the child may still be running; pid_ is kept, and the destructor ends it.
  if (!wait_for(answers, std::chrono::seconds(20))) {
    error_ = "the private scheduler did not answer; see " + dir_ + "/log";
    return false;
  }
  // The part of the device URI before the colon picks the backend, and the rest is the path it
  // writes: capture:DIR/out/CWTEST runs "capture", which writes DIR/out/CWTEST. After -p, -E
  // enables the queue and makes it accept jobs. The first command that fails skips the others.
  if (!admin(std::string("/usr/sbin/lpadmin -p ") + kQueue + " -E -v capture:" + dir_ + "/out/" + kQueue +
             " -m raw") ||
      !admin(std::string("/usr/sbin/lpadmin -p ") + kPdfQueue + " -E -v capture:" + dir_ + "/out/" + kPdfQueue +
             " -P " + dir_ + "/conf/pdf-printer.ppd") ||
      !admin(std::string("/usr/sbin/lpadmin -d ") + kQueue)) {
    // admin() appends to this file, so the message also holds the output of the commands that
    // succeeded before.
    std::ifstream in(dir_ + "/log/admin.out");
    std::stringstream said;
    said << in.rdbuf();
    error_ = "the test queue could not be added: " + said.str();
    return false;
  }
  return true;
}

PrivateSpooler::~PrivateSpooler() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    // Waits for the scheduler to end before the folder it writes to is removed.
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (!dir_.empty()) {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
}

bool PrivateSpooler::admin(const std::string& command) const {
  // The command reaches the shell as it stands, so the caller must quote what needs quoting. The
  // variable applies to its first simple command, not to one after a ";" or a pipe.
  const std::string line = "CUPS_SERVER='" + socket() + "' " + command + " >>'" + dir_ + "/log/admin.out' 2>&1";
  return std::system(line.c_str()) == 0;
}

// Each queue has a single capture path, so take one job before the next arrives; a later job would
// be renamed over it. When the time runs out the result is nullopt and the last title stays as it
// was.
std::optional<std::string> PrivateSpooler::take_job(const std::string& queue, std::chrono::milliseconds limit) {
  const std::string path = dir_ + "/out/" + queue;
  if (!wait_for([&] { return fs::exists(path); }, limit)) return std::nullopt;
  std::string job = file_bytes(path);
  // The backend writes the title before it renames the job into place, so the title is there once
  // the job is seen.
  last_title_ = file_bytes(path + ".title");
  // The title file stays behind; no_jobs() looks for the job's own path and is not misled by it.
  fs::remove(path);
  return job;
}

bool PrivateSpooler::no_jobs() const {
  // A job that was captured but not yet taken counts as a job.
  for (const char* queue : {kQueue, kPdfQueue})
    if (fs::exists(dir_ + "/out/" + queue)) return false;
  // lpstat -o lists the jobs not yet completed; it prints nothing when there are none.
  const std::string listed = dir_ + "/log/jobs.out";
  const std::string line = "CUPS_SERVER='" + socket() + "' /usr/bin/lpstat -o >'" + listed + "' 2>/dev/null";
  // When lpstat fails nothing is known about the queues, so the answer is false rather than "no
  // jobs".
  if (std::system(line.c_str()) != 0) return false;
  return fs::file_size(listed) == 0;
}

}  // namespace cw::testing
