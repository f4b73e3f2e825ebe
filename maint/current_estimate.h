#pragma once
// The current estimate: the one the user last picked in the estimate picker,
// or created in the identification form. Its number is also the name of its
// line table and index. Lives for the whole run; the picker sets it and the
// line browser, the copy between estimates and the estimate reports read it.
#include <string>

namespace cw::maint {

struct CurrentEstimate {
  std::string number;       // ESTNUMB: 8 characters, blank when none
  std::string description;  // EDESCRIPT
};

}  // namespace cw::maint
