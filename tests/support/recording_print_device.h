#pragma once
// A print device for tests: it keeps every delivered job's bytes, answers
// readiness from a script, and fails the operations a test asks it to.
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "data/status.h"
#include "reports/print_device.h"

namespace cw::testing {

class RecordingPrintDevice final : public reports::PrintDevice {
 public:
  explicit RecordingPrintDevice(bool ready = true) : ready_otherwise(ready) {}

  bool is_ready() override {
    ++readiness_checks;
    if (readiness.empty()) return ready_otherwise;
    const bool answer = readiness.front();
    readiness.pop_front();
    return answer;
  }
  data::Status begin() override {
    if (open) ++discarded;
    ++begun;
    open = true;
    job.clear();
    return data::Status::Ok();
  }
  data::Status write(std::string_view bytes) override {
    if (!open) return data::Status::Invalid("write without a job");
    if (!write_failures.empty()) {
      write_failures.pop_front();
      return data::Status::IoError("scripted write failure", 5);
    }
    job.append(bytes);
    return data::Status::Ok();
  }
  data::Status finish() override {
    if (!open) return data::Status::Invalid("finish without a job");
    ++finish_attempts;
    if (failing_finishes > 0) {
      --failing_finishes;
      return data::Status::IoError("scripted refusal", 5);
    }
    jobs.push_back(job);
    open = false;
    return data::Status::Ok();
  }
  void discard() override {
    if (open) ++discarded;
    open = false;
    job.clear();
  }

  // Readiness: the script first, then `ready_otherwise`.
  std::deque<bool> readiness;
  bool ready_otherwise;
  int readiness_checks = 0;
  // Failures to give: the next writes, the next finishes.
  std::deque<bool> write_failures;
  int failing_finishes = 0;

  std::vector<std::string> jobs;  // delivered, in order
  std::string job;                // the open job's bytes
  bool open = false;
  int begun = 0, discarded = 0, finish_attempts = 0;
};

}  // namespace cw::testing
