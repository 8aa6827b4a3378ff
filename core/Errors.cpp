#include "Errors.h"

namespace vantorel {
inline namespace VANTOREL_CORE_FLAVOUR {

namespace {

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The byte offset where the character after the first `count` characters of
// `text` starts (text.size() when it has no more).
std::size_t OffsetAfterCharacters(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t seen = 0; i < text.size(); ++i) {
        if (!IsContinuationByte(text[i]) && seen++ == count)
            return i;
    }
    return text.size();
}

std::size_t CountCharacters(std::string_view text) {
    std::size_t count = 0;
    for (char c : text)
        count += IsContinuationByte(c) ? 0 : 1;
    return count;
}

} // namespace

std::string ShortenedForDisplay(std::string_view text, std::size_t limit) {
    const std::size_t characters = CountCharacters(text);
    if (characters <= limit)
        return std::string(text);
    // The ellipsis takes one of the `limit` characters; the start keeps the
    // odd one out.
    const std::size_t kept = limit > 0 ? limit - 1 : 0;
    const std::size_t tail = kept / 2;
    const std::size_t head = kept - tail;
    std::string shortened(text.substr(0, OffsetAfterCharacters(text, head)));
    shortened += "\u2026";
    shortened += text.substr(OffsetAfterCharacters(text, characters - tail));
    return shortened;
}

} // namespace VANTOREL_CORE_FLAVOUR
} // namespace vantorel
