#pragma once

#include "Extended.h" // the core's namespace

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vantorel {
inline namespace VANTOREL_CORE_FLAVOUR {

// Texts longer than this many characters are too long to read in a message.
inline constexpr std::size_t ReadableTextLength = 100;

// `text` (UTF-8) as a message shows it: unchanged when it has at most `limit`
// characters (code points); otherwise its first and last characters with "…"
// (U+2026) in place of its middle, `limit` characters in all. A character's
// bytes are never split.
std::string ShortenedForDisplay(std::string_view text, std::size_t limit = ReadableTextLength);

// A text that should have been a number was not one. The message names the
// text exactly as the user entered it; DisplayMessage() names it shortened,
// for a message box, since a box cannot show (nor a user read) a text of a
// megabyte.
class ConvertError : public std::runtime_error {
public:
    // A message that names no text.
    explicit ConvertError(const std::string& message) : std::runtime_error(message) {}
    // The message `before` + `text` + `after`.
    ConvertError(const std::string& before, const std::string& text, const std::string& after)
        : std::runtime_error(before + text + after), before_(before), text_(text), after_(after),
          namesText_(true) {}

    // The text the message names; empty when it names none.
    const std::string& Text() const { return text_; }
    // The message with the text it names shortened by ShortenedForDisplay.
    std::string DisplayMessage() const {
        return namesText_ ? before_ + ShortenedForDisplay(text_) + after_ : std::string(what());
    }
    // Where the named text stands in DisplayMessage(): its first byte and
    // its length in bytes; {0, 0} when the message names no text. A box
    // that shows the message sets this part apart (its writing direction is
    // the user's, not the sentence's).
    struct Span {
        std::size_t start = 0;
        std::size_t length = 0;
    };
    Span DisplayTextSpan() const {
        return namesText_ ? Span{before_.size(), ShortenedForDisplay(text_).size()} : Span{};
    }

private:
    std::string before_;
    std::string text_;
    std::string after_;
    bool namesText_ = false;
};

// A value left the range of the working real (or of extended precision).
class OverflowError : public std::runtime_error {
public:
    OverflowError() : std::runtime_error("Floating point overflow") {}
};

} // namespace VANTOREL_CORE_FLAVOUR
} // namespace vantorel
