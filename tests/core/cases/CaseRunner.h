#pragma once

// Runs a case of CoreCases.h on this build's core (its arithmetic, its
// namespace).

#include "core/Extended.h"
#include "tests/core/cases/CoreCases.h"

namespace vantorel {
inline namespace VANTOREL_CORE_FLAVOUR {

// The result text of the case, or "bad case: ..." for fields it cannot read.
std::string RunCase(const cases::Fields& fields);

} // namespace VANTOREL_CORE_FLAVOUR
} // namespace vantorel
