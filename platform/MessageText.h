#pragma once

// What a message box shows of a message that quotes the user's text.

#include <QString>
#include <cstddef>
#include <string>

namespace platform {

// `message` (UTF-8) with the part [start, start + length) (bytes) set apart
// as a directional isolate: FIRST STRONG ISOLATE before it, POP DIRECTIONAL
// ISOLATE after it. The user's text then keeps its own writing direction,
// and whatever it holds (right-to-left letters, an unclosed override such
// as U+202E) neither decides the direction of the whole message nor
// reorders the sentence round it. With an empty part the message is
// returned as it is.
QString WithIsolatedPart(const std::string& message, std::size_t start, std::size_t length);

} // namespace platform
