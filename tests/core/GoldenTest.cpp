// Replays the golden cases, made with the x87 unit's own arithmetic, on this
// build's core, whatever its arithmetic and its machine.

#include "tests/core/cases/CaseRunner.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>

using namespace vantorel;

namespace {

TEST(GoldenCases, EveryResultIsTheX87One) {
    std::ifstream file(VANTOREL_GOLDEN_CASES);
    ASSERT_TRUE(file) << "cannot read " << VANTOREL_GOLDEN_CASES;
    std::string line;
    int lineNumber = 0;
    int replayed = 0;
    int differences = 0;
    while (std::getline(file, line)) {
        ++lineNumber;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        cases::Fields fields;
        std::string expected;
        ASSERT_TRUE(cases::ParseLine(line, fields, expected)) << "line " << lineNumber;
        const std::string got = RunCase(fields);
        ++replayed;
        if (got != expected) {
            ++differences;
            if (differences <= 20) {
                ADD_FAILURE() << "line " << lineNumber << ": " << line << "\n  this build: " << got;
            }
        }
    }
    // A file cut short would pass vacuously.
    EXPECT_GT(replayed, 5000);
    EXPECT_EQ(differences, 0);
    std::printf("replayed %d golden cases, %d differences\n", replayed, differences);
}

} // namespace
