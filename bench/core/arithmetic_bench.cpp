// One build of the core, native or emulated arithmetic, timed: this file is
// compiled once against each build and both register their benchmarks in
// one program (vantorel_arithmetic_bench), named ".../native" and
// ".../emulated", so that ratios.py can divide one by the other. The inputs
// are those of core_bench.cpp: read from texts, so that they are the same
// numbers in both.

#include "ConvertCases.h"
#include "core/Convert.h"
#include "core/NumberText.h"
#include "tests/support/FakeConverterView.h"

#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace vantorel {
inline namespace VANTOREL_CORE_FLAVOUR {
namespace {

#if VANTOREL_EXTENDED_EMULATED
const std::string Flavour = "emulated";
#else
const std::string Flavour = "native";
#endif

std::vector<Extended> Values(std::initializer_list<const char*> texts) {
    std::vector<Extended> values;
    for (const char* text : texts) {
        values.push_back(ParseStrictNumber(text).value);
    }
    return values;
}

using bench::Next;

void FormatFixedBench(benchmark::State& state) {
    static const std::vector<Extended> values =
        Values({"9.4166666666666666667", "0.5", "12.345", "123.456", "0.005", "0.004", "1118.4",
                "10.54", "-5.59", "35.31", "0.28", "9.999", "1234.5", "2.8e37", "1e20", "1e-30",
                "-0.001", "315.95"});
    std::size_t i = 0;
    for (auto _ : state) {
        std::string text = FormatFixed(Next(values, i), 6, 2);
        benchmark::DoNotOptimize(text);
    }
}

void ParseStrictNumberBench(benchmark::State& state) {
    static const std::vector<std::string> texts = {"30",     "  9.42", "69.9",
                                                   "100",    "282.5",  "0.005",
                                                   "1000",   "1E-35",  "12345678901234567890123",
                                                   "1e3000", ".",      "-7.25"};
    std::size_t i = 0;
    for (auto _ : state) {
        StrictNumber n = ParseStrictNumber(Next(texts, i));
        benchmark::DoNotOptimize(n);
    }
}

void ConvertBench(benchmark::State& state) {
    testing::FakeConverterView window;
    bench::ConvertEachCase(state, window);
}

// One rounded operation on everyday operands.
template <typename Op> void OperationBench(benchmark::State& state, Op op) {
    static const std::vector<Extended> values =
        Values({"282.5", "0.0035398230088495575", "69.9", "100", "9.42", "1.6e-4", "30", "7.06"});
    std::size_t i = 0;
    std::size_t j = 3;
    for (auto _ : state) {
        Extended r = op(Next(values, i), Next(values, j));
        benchmark::DoNotOptimize(r);
    }
}

const bool registered = [] {
    benchmark::RegisterBenchmark(("BM_Convert/" + Flavour).c_str(), ConvertBench);
    benchmark::RegisterBenchmark(("BM_FormatFixed/" + Flavour).c_str(), FormatFixedBench);
    benchmark::RegisterBenchmark(("BM_ParseStrictNumber/" + Flavour).c_str(),
                                 ParseStrictNumberBench);
    benchmark::RegisterBenchmark(("BM_Multiply/" + Flavour).c_str(), [](benchmark::State& s) {
        OperationBench(s, [](Extended a, Extended b) { return a * b; });
    });
    benchmark::RegisterBenchmark(("BM_Divide/" + Flavour).c_str(), [](benchmark::State& s) {
        OperationBench(s, [](Extended a, Extended b) { return a / b; });
    });
    benchmark::RegisterBenchmark(("BM_Add/" + Flavour).c_str(), [](benchmark::State& s) {
        OperationBench(s, [](Extended a, Extended b) { return a + b; });
    });
    return true;
}();

} // namespace
} // namespace VANTOREL_CORE_FLAVOUR
} // namespace vantorel
