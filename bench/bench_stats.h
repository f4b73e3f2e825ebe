#pragma once
// The one figure the benchmarks give of several rounds: the median (the
// mean of the middle two of an even count; 0 of none).
#include <algorithm>
#include <vector>

namespace cw::bench {

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

}  // namespace cw::bench
