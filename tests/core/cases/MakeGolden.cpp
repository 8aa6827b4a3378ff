// Writes the golden cases of the core to standard output, computed with the
// x87 unit's own arithmetic. Run on amd64 (or i386) after a change to the
// core's results or to the cases:
//
//   build/default/tests/core/vantorel_make_golden > tests/core/golden/core-cases.txt

#include "CaseRunner.h"

#include <cstdio>

#if VANTOREL_EXTENDED_EMULATED
#error "The golden cases come from the native x87 arithmetic"
#endif

int main() {
    using namespace vantorel;
    std::printf(
        "# The core's results on x87, made by tests/core/cases/MakeGolden.cpp; every\n"
        "# build replays them (GoldenCases.*). Fields, \"=>\", the result; tab-separated.\n");
    for (const cases::Fields& fields :
         cases::GenerateCases(cases::GoldenSeed, cases::GoldenCasesPerKind)) {
        const std::string line = cases::FormatLine(fields, RunCase(fields));
        std::printf("%s\n", line.c_str());
    }
    return 0;
}
