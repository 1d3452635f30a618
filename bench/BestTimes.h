#pragma once
#include <algorithm>
#include <chrono>

// The fastest time, in seconds, of each of N pieces of work timed on their
// own. Ratios of fastest times hold up when other processes load the machine.
template <int N>
class TBestTimes {
public:
  TBestTimes() { std::fill(FBest, FBest + N, 1e30); }
  template <class F>
  void Time(int AIndex, F&& AWork) {
    const auto t0 = std::chrono::steady_clock::now();
    AWork();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    FBest[AIndex] = std::min(FBest[AIndex], s);
  }
  double operator[](int AIndex) const { return FBest[AIndex]; }

private:
  double FBest[N];
};
