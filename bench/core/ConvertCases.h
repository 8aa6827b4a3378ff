#pragma once

// What both core benchmarks (core_bench.cpp, and arithmetic_bench.cpp for
// each build of the core) run Convert() on, and how: a fixed mix of cases,
// one per iteration, on a fake main window.

#include "core/Convert.h"
#include "tests/support/FakeConverterView.h"

#include <benchmark/benchmark.h>
#include <cstddef>
#include <vector>

namespace vantorel::bench {

// items[i], and i moved on to the next item, back to the first after the last.
template <typename T> const T& Next(const std::vector<T>& items, std::size_t& i) {
    const T& item = items[i];
    i = i + 1 == items.size() ? 0 : i + 1;
    return item;
}

struct ConvertCase {
    bool fromMPG;
    const char* mpg;
    const char* litres;
};

// Both directions, a result in scientific form and an invalid source that
// ends at the dialog.
inline const std::vector<ConvertCase> ConvertCases = {
    {true, "30", ""},   {true, "40", ""},         {false, "", "8"},    {false, "", "1000"},
    {true, "1", ""},    {false, "", "  9.42"},    {true, "1E-35", ""}, {true, "abc", ""},
    {true, "  30", ""}, {false, " 35.31", "7.5"},
};

// One Convert() per iteration on `window` (the fake main window of the
// core build the caller links: a template, so that each build gets its own).
template <typename Window> void ConvertEachCase(benchmark::State& state, Window& window) {
    std::size_t i = 0;
    for (auto _ : state) {
        const ConvertCase& c = Next(ConvertCases, i);
        window.fromMPG = c.fromMPG;
        window[Box::MPGBox] = c.mpg;
        window[Box::Decibelbox] = c.litres;
        window.changes.clear(); // keeps its capacity: no allocation per run
        Convert(window);
        benchmark::DoNotOptimize(window.price);
    }
}

} // namespace vantorel::bench
