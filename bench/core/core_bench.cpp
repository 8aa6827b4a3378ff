// The core's number texts against glibc: FormatFixed(v, 6, 2) against
// snprintf("%6.2Lf"), both readers against strtold, and one whole Convert()
// on a fake main window. Each benchmark cycles through a fixed mix of
// everyday and awkward inputs, one input per iteration, so the figures are
// times per call averaged over the mix. ratios.py divides ours by glibc's.

#include "ConvertCases.h"
#include "core/Convert.h"
#include "core/Errors.h"
#include "core/NumberText.h"
#include "tests/support/FakeConverterView.h"

#include <array>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace vantorel;

namespace {

// What the program formats: results near everyday consumptions and prices,
// halves at the second decimal, tiny and negative values, large ones and one
// in scientific form.
// (Read from texts, so that they are the same numbers whichever arithmetic
// the core was built with.)
std::vector<Extended> Values(std::initializer_list<const char*> texts) {
    std::vector<Extended> values;
    for (const char* text : texts) {
        values.push_back(ParseStrictNumber(text).value);
    }
    return values;
}
const std::vector<Extended> FormatValues = Values(
    {"9.4166666666666666667", "0.5", "12.345", "123.456", "0.005", "0.004", "1118.4", "10.54",
     "-5.59", "35.31", "0.28", "9.999", "1234.5", "2.8e37", "1e20", "1e-30", "-0.001", "315.95"});

// Texts both readers accept: what users type and what the program writes
// back, plus long digit strings, far exponents and the bare point.
const std::vector<std::string> StrictTexts = {
    "30",
    "  9.42",
    "69.9",
    "100",
    "282.5",
    "0.005",
    "1000",
    "1E-35",
    "1E39",
    "12345678901234567890123",
    "0.000000000000000000000000000001",
    "1e3000",
    ".",
    "-7.25",
    "1E500",
    "18446744073709551615",
};
const std::vector<std::string> LocaleTexts = {
    "30",
    "  9.42",
    "69.9 ",
    " 100 ",
    "282.5",
    "0.005",
    "1000",
    "1E-35",
    " 2.8E+0037",
    "12345678901234567890123",
    "0.000000000000000000000000000001",
    "1e3000",
    ".",
    "-7.25",
    "1E500",
    "1E",
};
// Texts the locale reader rejects, which costs it an exception each time.
const std::vector<std::string> RejectedTexts = {
    "abc", "", "69,9", "1E5000", "30x", "-", "1.2.3", "1E4999",
};

using bench::Next;

void BM_FormatFixed(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        std::string text = FormatFixed(Next(FormatValues, i), 6, 2);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_FormatFixed);

#if !VANTOREL_EXTENDED_EMULATED
// glibc's counterparts, for the native long double.
void BM_snprintf_Lf(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        // Large enough for 2.8e37 written out in full; a std::string made from
        // it keeps the comparison with FormatFixed's result fair.
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%6.2Lf", Next(FormatValues, i));
        std::string text(buffer);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_snprintf_Lf);
#endif

#if !VANTOREL_EXTENDED_EMULATED
// glibc's reader over the same texts as the reader it is compared with.
void BM_strtold(benchmark::State& state, const std::vector<std::string>& texts) {
    std::size_t i = 0;
    for (auto _ : state) {
        char* end = nullptr;
        long double v = std::strtold(Next(texts, i).c_str(), &end);
        benchmark::DoNotOptimize(v);
        benchmark::DoNotOptimize(end);
    }
}

#endif

void BM_ParseStrictNumber(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        StrictNumber n = ParseStrictNumber(Next(StrictTexts, i));
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_ParseStrictNumber);

#if !VANTOREL_EXTENDED_EMULATED
BENCHMARK_CAPTURE(BM_strtold, StrictTexts, StrictTexts);
#endif

void BM_ParseLocaleNumber(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        Extended v = ParseLocaleNumber(Next(LocaleTexts, i), ".");
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_ParseLocaleNumber);

#if !VANTOREL_EXTENDED_EMULATED
BENCHMARK_CAPTURE(BM_strtold, LocaleTexts, LocaleTexts);
#endif

void BM_ParseLocaleNumber_Rejected(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        try {
            Extended v = ParseLocaleNumber(Next(RejectedTexts, i), ".");
            benchmark::DoNotOptimize(v);
        } catch (const ConvertError& e) {
            benchmark::DoNotOptimize(e.what());
        }
    }
}
BENCHMARK(BM_ParseLocaleNumber_Rejected);

#if !VANTOREL_EXTENDED_EMULATED
BENCHMARK_CAPTURE(BM_strtold, Rejected, RejectedTexts);
#endif

using FakeWindow = vantorel::testing::FakeConverterView;

void BM_Convert(benchmark::State& state) {
    FakeWindow window; // the default price and distance
    bench::ConvertEachCase(state, window);
    if (state.iterations() >= static_cast<benchmark::IterationCount>(bench::ConvertCases.size()) &&
        window.dialogs == 0) {
        state.SkipWithError("the invalid source never reached the dialog");
    }
}
BENCHMARK(BM_Convert);

} // namespace

BENCHMARK_MAIN();
