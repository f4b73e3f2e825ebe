#pragma once
// The one formatter for numbers shown or stored as text, with the rules of
// the STR() function: round half away from zero to the decimals, right-align
// in the width, and fill the whole width with asterisks when the number does
// not fit. Browse rows, table fields, pictures and reports all use it.
#include <string>

#include "base/money.h"

namespace cw {

std::string str_number(double value, int width, int decimals);

// An amount with its two decimals, by the same rules (an amount out of
// range fills the width with asterisks).
std::string str_number(Money amount, int width);

}  // namespace cw
