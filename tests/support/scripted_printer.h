#pragma once
// A printer for tests: answers readiness checks from a script (then from
// `ready_otherwise`) and counts them.
#include <deque>

#include "ui/printer.h"

namespace cw::testing {

class ScriptedPrinter final : public ui::Printer {
 public:
  explicit ScriptedPrinter(bool ready = true) : ready_otherwise(ready) {}

  bool is_ready() override {
    ++readiness_checks;
    if (readiness.empty()) return ready_otherwise;
    const bool answer = readiness.front();
    readiness.pop_front();
    return answer;
  }

  std::deque<bool> readiness;  // answers to the next readiness checks
  bool ready_otherwise;        // the answer once the script is used up
  int readiness_checks = 0;
};

}  // namespace cw::testing
