#pragma once
// A printer for tests: answers readiness checks from a script (then from
// `ready_otherwise`) and records every routing call by name.
#include <deque>
#include <string>
#include <vector>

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
  void route_output_to_printer() override { calls.push_back("route"); }
  void echo_console_to_printer() override { calls.push_back("echo"); }
  void route_output_to_screen() override { calls.push_back("screen"); }
  void set_console_output(bool on) override { calls.push_back(on ? "console on" : "console off"); }

  std::deque<bool> readiness;  // answers to the next readiness checks
  bool ready_otherwise;        // the answer once the script is used up
  int readiness_checks = 0;
  std::vector<std::string> calls;
};

}  // namespace cw::testing
