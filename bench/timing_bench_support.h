// Wall-clock timing of a computation beside a reference of the same size run
// in the same benchmark loop.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace bench_support {

using clock_type = std::chrono::steady_clock;

// Seconds from a to b.
inline double seconds(clock_type::time_point a, clock_type::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Our and the reference's mean time per iteration, in milliseconds (unit
// "ms") or microseconds (unit "us"), and their ratio, ours over the
// reference's; the totals are in seconds.
inline void report_beside_reference(benchmark::State& state, double ours, double reference, const std::string& unit) {
    const double n = static_cast<double>(state.iterations());
    const double scale = unit == "ms" ? 1e3 : 1e6;
    state.counters["ours_" + unit] = ours / n * scale;
    state.counters["reference_" + unit] = reference / n * scale;
    state.counters["ratio"] = ours / reference;
}

}  // namespace bench_support
