// SPDX-License-Identifier: GPL-3.0-or-later
// Timing a piece of work and printing its runs as the benchmarks of the
// history print them: median and maximum in milliseconds, and the target.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}
inline double Most(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// Milliseconds the work took.
inline double Time(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline void Print(const char* what, const std::vector<double>& times, const char* target = "") {
  std::printf("%-58s median %8.2f ms  max %8.2f ms  %s\n", what, Median(times), Most(times), target);
}

}  // namespace bench
