/*
 * Cuts a message at byte offsets and joins the separately decoded pieces with isolate marks.
 */
#include "MessageText.h"

#include <algorithm>

namespace platform {

QString WithIsolatedPart(const std::string& message, std::size_t start, std::size_t length) {
    // Clamped first, so the subtraction below cannot wrap.
    start = std::min(start, message.size());
    length = std::min(length, message.size() - start);
    if (length == 0)
        return QString::fromStdString(message);
    const std::string_view all(message);
    // Both cuts must fall between whole UTF-8 characters, as each piece is decoded alone.
    return QString::fromUtf8(all.substr(0, start)) + QChar(0x2068) +
           QString::fromUtf8(all.substr(start, length)) + QChar(0x2069) +
           QString::fromUtf8(all.substr(start + length));
}

} // namespace platform
