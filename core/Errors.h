#pragma once

#include <stdexcept>
#include <string>

namespace vantorel {

// A text that should have been a number was not one. The message names the
// text exactly as the user entered it.
class ConvertError : public std::runtime_error {
public:
    explicit ConvertError(const std::string& message) : std::runtime_error(message) {}
};

// A value left the range of the working real (or of extended precision).
class OverflowError : public std::runtime_error {
public:
    OverflowError() : std::runtime_error("Floating point overflow") {}
};

} // namespace vantorel
