/*
 * Nearest-rank percentiles of a sample, taken on a sorted copy; an empty sample gives 0.
 */
#pragma once
// Order statistics the benchmarks report.

#include <algorithm>
#include <vector>

namespace pelmora::bench {

inline double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  // p 50 of 4 values picks index 2; p 100 clamps to index 3.
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p / 100.0 * static_cast<double>(v.size())));
  return v[i];
}

inline double Median(std::vector<double> v) { return Percentile(std::move(v), 50); }

}  // namespace pelmora::bench
