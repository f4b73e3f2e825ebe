#pragma once
// A print spooler of the tests' own: a private CUPS scheduler running in
// the foreground from a fresh folder, listening only on a Unix socket in
// that folder, with two queues: a raw one (a text printer on a port), the
// default destination, and one with a small driver that takes PDF as it
// is (an office printer). Each queue's device is a small backend that
// copies each job, byte for byte, into a capture file, and its title
// beside it. The scheduler is stopped (by its process id) and the
// folder removed when the object goes.
//
// The process that creates it talks to this scheduler only: CUPS_SERVER
// points to its socket and HOME to its folder (so no lpoptions file of the
// user's chooses another destination); env() gives the same settings for a
// child process.
#include <chrono>
#include <map>
#include <optional>
#include <string>

namespace cw::testing {

class PrivateSpooler {
 public:
  static constexpr const char* kQueue = "CWTEST";
  static constexpr const char* kPdfQueue = "CWPDF";

  PrivateSpooler();
  ~PrivateSpooler();
  PrivateSpooler(const PrivateSpooler&) = delete;
  PrivateSpooler& operator=(const PrivateSpooler&) = delete;

  // Empty when the scheduler runs with its queue; else what went wrong.
  const std::string& error() const { return error_; }
  const std::string& folder() const { return dir_; }
  std::string socket() const { return dir_ + "/cups.sock"; }
  std::map<std::string, std::string> env() const;

  // Runs an administration command on this scheduler ("cupsdisable
  // CWTEST"); true when it succeeded.
  bool admin(const std::string& command) const;
  bool stop_queue() const { return admin(std::string("/usr/sbin/cupsdisable ") + kQueue); }
  bool start_queue() const { return admin(std::string("/usr/sbin/cupsenable ") + kQueue); }
  bool reject_jobs() const { return admin(std::string("/usr/sbin/cupsreject ") + kQueue); }
  bool accept_jobs() const { return admin(std::string("/usr/sbin/cupsaccept ") + kQueue); }
  bool remove_queue() const { return admin(std::string("/usr/sbin/lpadmin -x ") + kQueue); }

  // Waits (up to `limit`) for the next job to reach the device of `queue`
  // and returns its bytes; the capture file is removed, ready for the next
  // job. The job's title is kept for last_title().
  std::optional<std::string> take_job(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return take_job(kQueue, limit);
  }
  std::optional<std::string> take_job(const std::string& queue,
                                      std::chrono::milliseconds limit = std::chrono::seconds(20));
  const std::string& last_title() const { return last_title_; }
  // True when no job reached a device and none is waiting in a queue.
  bool no_jobs() const;
  // Makes `queue` the default destination.
  bool make_default(const std::string& queue) const { return admin("/usr/sbin/lpadmin -d " + queue); }

 private:
  bool start();

  std::string dir_;
  int pid_ = -1;
  std::string error_;
  std::string last_title_;
};

}  // namespace cw::testing
