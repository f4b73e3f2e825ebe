/*
 * Moves the four settings out of restored OWNER.MEM variables and tells what is wrong with them.
 * settings_from_variables() passes the present value as the fallback, while settings_problems()
 * looks at presence and type alone.
 */
#include "schema/settings.h"

namespace cw::data {

void settings_from_variables(const MemVariables& vars, Settings* settings) {
  settings->data_on_hard_disk = vars.logical("X_HARD", settings->data_on_hard_disk);
  settings->company = vars.text("X_COMP", settings->company);
  settings->second_header_line = vars.text("X_LINE", settings->second_header_line);
  settings->prints_cost_codes = vars.logical("X_CODE", settings->prints_cost_codes);
}

std::string settings_problems(const MemVariables& vars) {
  std::string problems;
  auto want = [&](const char* var, bool logical) {
    const MemValue* v = vars.get(var);
    std::string problem;
    if (!v) {
      problem = std::string("lacks the setting ") + var;
    } else if (logical ? !std::holds_alternative<bool>(*v) : !std::holds_alternative<std::string>(*v)) {
      problem = std::string("the setting ") + var + (logical ? " is not a yes/no value" : " is not text");
    }
    // The separator goes in only from the second problem on, so a single one stands alone and none
    // gives "".
    if (!problem.empty()) problems += problems.empty() ? problem : "; " + problem;
  };
  want("X_HARD", true);
  want("X_COMP", false);
  want("X_LINE", false);
  want("X_CODE", true);
  return problems;
}

}  // namespace cw::data
