#pragma once
// What every benchmark ends with: one row per goal, naming the figure, its
// value, the goal and whether it is met. scripts/bench.sh gathers the rows
// of every program into one table, so a reader checks one run at a glance.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// The row's fixed start lets the script find the rows among Google
// Benchmark's own output.
inline constexpr const char* kGoalRowTag = "goal |";

// A measured figure that must not exceed AGoal (a ratio, a time, a count).
inline bool ReportAtMost(const std::string& AWhat, double AValue, double AGoal, const char* AUnit = "") {
  const bool met = AValue <= AGoal;
  std::printf("%s %-64s | %9.3f%-3s | <= %-7g%-3s | %s\n", kGoalRowTag, AWhat.c_str(), AValue, AUnit, AGoal, AUnit,
              met ? "met" : "NOT met");
  return met;
}

// A row with no goal of its own, printed beside the goals for reading them.
inline void ReportFigure(const std::string& AWhat, double AValue, const char* AUnit = "") {
  std::printf("%s %-64s | %9.3f%-3s | %-10s | -\n", kGoalRowTag, AWhat.c_str(), AValue, AUnit, "(no goal)");
}

// Per-round ratios of two pieces of work run back to back in every round,
// so load from other processes hits both alike. The minimum is the least
// disturbed round; the median says how typical it is.
class TRoundRatios {
public:
  using Clock = std::chrono::steady_clock;
  // Times A, then B, and keeps A / B of this round.
  template <class FA, class FB>
  void Round(FA&& A, FB&& B) {
    const auto t0 = Clock::now();
    A();
    const auto t1 = Clock::now();
    B();
    const auto t2 = Clock::now();
    const double a = std::chrono::duration<double>(t1 - t0).count();
    const double b = std::chrono::duration<double>(t2 - t1).count();
    FBestA = std::min(FBestA, a);
    FBestB = std::min(FBestB, b);
    if (b > 0) FRatios.push_back(a / b);
  }
  double Min() const { return FRatios.empty() ? 0 : *std::min_element(FRatios.begin(), FRatios.end()); }
  double Median() const {
    if (FRatios.empty()) return 0;
    std::vector<double> v = FRatios;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  }
  double BestA() const { return FBestA; }
  double BestB() const { return FBestB; }
  size_t Rounds() const { return FRatios.size(); }

private:
  std::vector<double> FRatios;
  double FBestA = 1e30, FBestB = 1e30;
};

// Keeps the counters of every run by the run's name (the last run of a
// name wins), so main can turn them into goal rows after all have run.
class TCounterReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& ARuns) override {
    for (const Run& r : ARuns)
      if (!r.error_occurred)
        for (const auto& [name, counter] : r.counters) FCounters[r.benchmark_name()][name] = counter.value;
    ConsoleReporter::ReportRuns(ARuns);
  }
  // The counter of the first run whose name starts with ARun (names carry
  // suffixes such as "/iterations:3/real_time"); 0 when there is none.
  double Counter(const std::string& ARun, const std::string& AName) const {
    for (const auto& [run, counters] : FCounters)
      if (run.compare(0, ARun.size(), ARun) == 0)
        if (const auto c = counters.find(AName); c != counters.end()) return c->second;
    return 0;
  }

private:
  std::map<std::string, std::map<std::string, double>> FCounters;
};
