// What a message box shows of a text too long to read, and what the error
// itself keeps.

#include "core/Errors.h"

#include "core/NumberText.h"

#include <gtest/gtest.h>
#include <string>

namespace vantorel {
namespace {

const std::string Ellipsis = "\u2026";

// Counts UTF-8 characters by skipping continuation bytes, whose top two bits are 10: the pound
// sign, C2 A3, counts once. The limit under test is in characters, so size() would not do.
std::size_t Characters(const std::string& utf8) {
    std::size_t n = 0;
    for (unsigned char c : utf8)
        n += (c & 0xC0) != 0x80;
    return n;
}

// The limit of 100 includes the ellipsis: 50 characters from the start, the ellipsis, 49 from the
// end. A text of 101 characters thus loses two, the 51st and the 52nd.
TEST(ShortenedForDisplay, KeepsShortTextsAndCutsTheMiddleOfLongOnes) {
    const std::string hundred = std::string(50, 'a') + std::string(50, 'b');
    const std::string hundredAndOne = std::string(51, 'a') + std::string(50, 'b');
    // The angle brackets mark the two ends, so the result shows that both survive the cut.
    const std::string megabyte = "<" + std::string((1 << 20) - 2, '1') + ">";
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"one", "x", "x"},
        {"100 characters", hundred, hundred},
        {"101 characters", hundredAndOne, std::string(50, 'a') + Ellipsis + std::string(49, 'b')},
        {"1 MB", megabyte, "<" + std::string(49, '1') + Ellipsis + std::string(48, '1') + ">"},
        // Blanks are characters like any other, and stay where they are.
        {"blanks", std::string(60, ' ') + "x" + std::string(60, ' '),
         std::string(50, ' ') + Ellipsis + std::string(49, ' ')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shown = ShortenedForDisplay(c.text);
        EXPECT_EQ(shown, c.shown);
        EXPECT_LE(Characters(shown), ReadableTextLength);
    }
}

TEST(ShortenedForDisplay, NeverSplitsACharacter) {
    // 2-, 3- and 4-byte characters, at every phase around both cuts.
    for (const std::string unit : {"\u00A3", "\u20AC", "\U0001F697", "a\u00E9\u4E2D\U0001F697"}) {
        // One-byte characters in front shift the byte at which the cuts fall: with a 4-byte unit
        // the head of 50 characters ends at byte 200, 197, 194 or 191.
        for (std::size_t prefix = 0; prefix < 4; ++prefix) {
            std::string text(prefix, 'x');
            while (Characters(text) < 300)
                text += unit;
            SCOPED_TRACE(text.substr(0, 12));
            const std::string shown = ShortenedForDisplay(text);
            EXPECT_EQ(Characters(shown), ReadableTextLength);
            // No unit contains an ellipsis, so the one found here is the one that was inserted.
            const std::size_t cut = shown.find(Ellipsis);
            ASSERT_NE(cut, std::string::npos);
            // Both sides are whole characters of the text, its start and its end.
            const std::string head = shown.substr(0, cut);
            const std::string tail = shown.substr(cut + Ellipsis.size());
            EXPECT_EQ(text.compare(0, head.size(), head), 0);
            EXPECT_EQ(text.compare(text.size() - tail.size(), tail.size(), tail), 0);
            EXPECT_EQ(Characters(head), 50u);
            EXPECT_EQ(Characters(tail), 49u);
            for (const std::string* part : {&head, &tail}) {
                // front() on an empty string is undefined, and the length checks above do not stop
                // the test when they fail.
                if (!part->empty()) {
                    EXPECT_NE(static_cast<unsigned char>(part->front()) & 0xC0, 0x80);
                }
            }
            EXPECT_NE(static_cast<unsigned char>(text[text.size() - tail.size()]) & 0xC0, 0x80);
        }
    }
}

// The head gets half the limit, rounded down, and the tail what remains after the ellipsis: 5
// gives 2 and 2, 6 gives 3 and 2, and 1 leaves room for the ellipsis alone. A text exactly as long
// as the limit is not cut.
TEST(ShortenedForDisplay, OtherLimits) {
    EXPECT_EQ(ShortenedForDisplay("abcdef", 5), "ab" + Ellipsis + "ef");
    EXPECT_EQ(ShortenedForDisplay("abcdefg", 6), "abc" + Ellipsis + "fg");
    EXPECT_EQ(ShortenedForDisplay("abcdef", 6), "abcdef");
    EXPECT_EQ(ShortenedForDisplay("abcdef", 1), Ellipsis);
}

TEST(ConvertError, TheMessageKeepsTheWholeTextTheBoxGetsItShortened) {
    const std::string price((1 << 20), '1');
    try {
        ParseLocaleNumber(price, ".");
        FAIL() << "accepted";
    } catch (const ConvertError& e) {
        EXPECT_EQ(std::string(e.what()), "'" + price + "' is not a valid floating point value");
        EXPECT_EQ(e.Text(), price);
        EXPECT_EQ(e.DisplayMessage(), "'" + std::string(50, '1') + Ellipsis + std::string(49, '1') +
                                          "' is not a valid floating point value");
        // The shortened text, ellipsis included, between the quotes.
        EXPECT_EQ(e.DisplayTextSpan().start, 1u);
        EXPECT_EQ(e.DisplayTextSpan().length, 99 + Ellipsis.size());
    }
    // A readable text is shown exactly, and so is a message that names none.
    try {
        ParseLocaleNumber("abc", ".");
        FAIL() << "accepted";
    } catch (const ConvertError& e) {
        EXPECT_EQ(e.DisplayMessage(), "'abc' is not a valid floating point value");
        EXPECT_EQ(e.DisplayMessage(), std::string(e.what()));
        EXPECT_EQ(e.DisplayMessage().substr(e.DisplayTextSpan().start, e.DisplayTextSpan().length),
                  "abc");
    }
    const ConvertError plain("something else");
    EXPECT_EQ(plain.DisplayMessage(), "something else");
    EXPECT_EQ(plain.DisplayTextSpan().length, 0u);
    EXPECT_EQ(plain.Text(), "");
}

} // namespace
} // namespace vantorel
