/*
 * Runs Convert against a fake window and checks the texts, direction, cost and errors it leaves.
 * The source box is the one fromMPG names; a result that alters the other box counts as a change
 * there and turns the direction round, so a test that converts from the same side twice types the
 * text again. Distance and price are read only after that write, which decides what a failed call
 * leaves behind. The decimal separator outlives a single test, so the fixture sets it before and
 * after each one.
 */
#include "core/Convert.h"

#include "core/Errors.h"
#include "core/NumberText.h"
#include "tests/support/FakeConverterView.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace vantorel;

namespace {

using FakeWindow = vantorel::testing::FakeConverterView;

const std::string Pound = "\u00A3";

class ConvertTest : public ::testing::Test {
protected:
    void SetUp() override { UseSeparator("."); }
    // Puts "." back after a test that chose ",", so that tests outside this fixture do not inherit
    // the comma.
    void TearDown() override { UseSeparator("."); }
    static void UseSeparator(const std::string& separator) {
        // The lambda holds its own copy of the text, because the source can be called after the
        // argument has gone.
        SetDecimalSeparatorSource([separator] { return separator; });
        LoadNumberSettings();
    }
    FakeWindow window;
};

TEST_F(ConvertTest, WorkedExamples) {
    struct Case {
        bool fromMPG;
        const char* source;
        const char* target;
        const char* price;
    };
    // The result is 282.5 / source, padded to six characters with two decimals. With the default
    // distance of 100 and price of 69.9 the cost is litres x 69.9 x 1.6 / 100, worked out from the
    // litres text: 9.42 gives 10.5353, shown as 10.54, where the unrounded 9.41667 would give
    // 10.53.
    const Case cases[] = {
        {true, "30", "  9.42", "\u00A3 10.54"},     {true, "40", "  7.06", "\u00A3  7.90"},
        {true, "1", "282.50", "\u00A3315.95"},      {false, "8", " 35.31", "\u00A3  8.95"},
        {false, "1000", "  0.28", "\u00A31118.40"}, {false, "  9.42", " 29.99", "\u00A3 10.54"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        FakeWindow w;
        const Box source = c.fromMPG ? Box::MPGBox : Box::Decibelbox;
        const Box target = c.fromMPG ? Box::Decibelbox : Box::MPGBox;
        w.Type(source, c.source);
        Convert(w);
        EXPECT_EQ(w[source], c.source);
        EXPECT_EQ(w[target], c.target);
        EXPECT_EQ(w.price, c.price);
        EXPECT_EQ(w.fromMPG, !c.fromMPG) << "writing the target names it";
        EXPECT_EQ(w.dialogs, 0);
    }
}

TEST_F(ConvertTest, TypicalSequenceSettlesAfterTwoRoundTrips) {
    window.Type(Box::MPGBox, "30");
    Convert(window);
    EXPECT_EQ(window[Box::Decibelbox], "  9.42");
    EXPECT_FALSE(window.fromMPG);

    Convert(window);
    EXPECT_EQ(window[Box::MPGBox], " 29.99");
    EXPECT_EQ(window.price, Pound + " 10.54");
    EXPECT_TRUE(window.fromMPG);

    // From here the texts are stable: 282.5 / 29.99 is 9.4198, which is written as 9.42 again.
    for (int i = 0; i < 2; ++i) {
        Convert(window); // same text again: no change event, direction stays
        EXPECT_EQ(window[Box::Decibelbox], "  9.42");
        EXPECT_EQ(window[Box::MPGBox], " 29.99");
        EXPECT_TRUE(window.fromMPG);
    }
    // Neither the typing nor the two writes of an equal text appear in this list.
    EXPECT_EQ(window.changes, (std::vector<Box>{Box::Decibelbox, Box::MPGBox}));
}

TEST_F(ConvertTest, InvalidSourceShowsTheDialogAndChangesNothing) {
    for (bool fromMPG : {true, false}) {
        // A trailing blank is refused although leading ones are fine, and 1E-39 is refused like 0,
        // while 1E-38 in a later test still counts as a positive number.
        for (const char* text : {"", "0", "-5", "abc", "30 ", "1,5", ".", "E5", "1E-39", "-0"}) {
            SCOPED_TRACE(std::string(text) + (fromMPG ? " from mpg" : " from litres"));
            FakeWindow w;
            // The other box holds a valid 7, so reading the wrong box would convert without a
            // dialog and fail the test.
            w[Box::MPGBox] = fromMPG ? text : "7";
            w[Box::Decibelbox] = fromMPG ? "7" : text;
            w.fromMPG = fromMPG;
            const auto before = w.boxes;
            Convert(w);
            EXPECT_EQ(w.dialogs, 1);
            EXPECT_EQ(w.boxes, before);
            EXPECT_EQ(w.price, "0");
            EXPECT_EQ(w.fromMPG, fromMPG);
        }
    }
}

TEST_F(ConvertTest, LeadingBlanksAreFine) {
    window.Type(Box::MPGBox, "  30");
    Convert(window);
    EXPECT_EQ(window[Box::Decibelbox], "  9.42");
}

TEST_F(ConvertTest, OutOfRangeSourceOverflowsBeforeAnyCheck) {
    // The second text is invalid, but its digits alone are past the range.
    for (const std::string& text : {std::string("1E39"), "1" + std::string(39, '0') + "x"}) {
        SCOPED_TRACE(text);
        FakeWindow w;
        w.Type(Box::MPGBox, text);
        const auto before = w.boxes;
        try {
            Convert(w);
            // ADD_FAILURE, unlike FAIL, does not return, so the checks below and the next text
            // still run.
            ADD_FAILURE() << "no error";
        } catch (const OverflowError& e) {
            EXPECT_STREQ(e.what(), "Floating point overflow");
        }
        EXPECT_EQ(w.boxes, before);
        // "0" is the cost text a new window starts with, so no cost has been written.
        EXPECT_EQ(w.price, "0");
        EXPECT_EQ(w.dialogs, 0);
    }
}

// The range is checked before the target is written, so the box stays empty; a bad distance or
// price is noticed only after that write.
TEST_F(ConvertTest, ConvertedValueOutOfRangeOverflowsBeforeWriting) {
    window.Type(Box::Decibelbox, "1E-38"); // 2.8E+0040 mpg
    EXPECT_THROW(Convert(window), OverflowError);
    EXPECT_EQ(window[Box::MPGBox], "");
}

// Convert writes the converted value, reads the distance, reads the price and then shows the cost.
// A failed read therefore leaves a new litres text beside the old cost.
TEST_F(ConvertTest, InvalidDistanceOrPriceLeavesTheConversionWritten) {
    struct Case {
        const char* distance;
        const char* price;
        const char* message;
    };
    const Case cases[] = {
        {"abc", "69.9", "'abc' is not a valid floating point value"},
        {"", "69.9", "'' is not a valid floating point value"},
        {"x", "y", "'x' is not a valid floating point value"}, // distance is read first
        {"100", " 69p ", "' 69p ' is not a valid floating point value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        FakeWindow w;
        w.Type(Box::MPGBox, "30");
        w[Box::distance] = c.distance;
        w[Box::pplitre] = c.price;
        // Stands for an earlier cost, to show that a failed call keeps it and does not clear it.
        w.price = Pound + "  1.00";
        try {
            Convert(w);
            ADD_FAILURE() << "no error";
        } catch (const ConvertError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_EQ(w[Box::Decibelbox], "  9.42");
        EXPECT_FALSE(w.fromMPG) << "the write already flipped the direction";
        EXPECT_EQ(w.price, Pound + "  1.00");
    }
}

TEST_F(ConvertTest, NegativePriceGivesANegativeCost) {
    window.Type(Box::Decibelbox, "5");
    window[Box::pplitre] = "-69.9";
    Convert(window);
    // 5 x -69.9 x 1.6 / 100 is -5.592, and the sign takes one of the six places.
    EXPECT_EQ(window.price, Pound + " -5.59");
}

TEST_F(ConvertTest, FromLitresTheUsersTextIsPricedAsTyped) {
    window.Type(Box::Decibelbox, "9.4249");
    Convert(window);
    EXPECT_EQ(window[Box::Decibelbox], "9.4249");
    EXPECT_EQ(window.changes, std::vector<Box>{Box::MPGBox});
    EXPECT_EQ(window.price, Pound + " 10.54"); // 10.5408..., not 9.42's 10.5353...
    window[Box::distance] = "1000";
    // Writing MPGBox turned the direction round, so the litres are typed again to make them the
    // source. Ten times the distance gives 105.408.
    window.Type(Box::Decibelbox, "9.4249");
    Convert(window);
    EXPECT_EQ(window.price, Pound + "105.41");
}

TEST_F(ConvertTest, VeryLargeResultsTravelInScientificForm) {
    window.Type(Box::MPGBox, "1E-35");
    Convert(window);
    EXPECT_EQ(window[Box::Decibelbox], " 2.8E+0037");
    // The cost again comes from the rounded text: 2.8E37 x 1.1184 is 3.13E37, shown as 3.1, where
    // the unrounded 2.825E37 would show 3.2.
    EXPECT_EQ(window.price, Pound + " 3.1E+0037");
}

TEST_F(ConvertTest, ExtendedOverflowInTheCostIsReported) {
    struct Case {
        const char* source;
        const char* distance;
        const char* price;
    };
    // The first product would be 1E6000, and extended ends near 1.2E4932. The second cost is about
    // 4.5E63, while the working real already overflows at 1E39.
    const Case cases[] = {
        {"30", "1E3000", "1E3000"}, // P x D overflows extended
        {"1E-35", "1E30", "1"},     // the cost overflows the working real
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        FakeWindow w;
        w.Type(Box::MPGBox, c.source);
        w[Box::distance] = c.distance;
        w[Box::pplitre] = c.price;
        EXPECT_THROW(Convert(w), OverflowError);
        EXPECT_EQ(w.changes, std::vector<Box>{Box::Decibelbox});
        EXPECT_EQ(w.price, "0");
    }
}

TEST_F(ConvertTest, CommaLocaleReadsDistanceAndPriceWithTheComma) {
    UseSeparator(",");
    window.Type(Box::MPGBox, "30");
    try {
        Convert(window);
        ADD_FAILURE() << "no error";
    } catch (const ConvertError& e) {
        EXPECT_STREQ(e.what(), "'69.9' is not a valid floating point value");
    }
    EXPECT_EQ(window[Box::Decibelbox], "  9.42");

    // With the user's own separator the journey is priced in both
    // directions, although the litres box holds a "." text.
    window[Box::pplitre] = "69,9";
    // The failed call had already written the litres box and turned the direction, so the source
    // is typed again.
    window.Type(Box::MPGBox, "30");
    Convert(window);
    EXPECT_EQ(window.price, Pound + " 10.54");
    window.Type(Box::Decibelbox, "8");
    Convert(window);
    EXPECT_EQ(window[Box::MPGBox], " 35.31");
    EXPECT_EQ(window.price, Pound + "  8.95");
    window.Type(Box::Decibelbox, "1E-35");
    window.Type(Box::MPGBox, "1E-35");
    Convert(window);
    EXPECT_EQ(window.price, Pound + " 3.1E+0037");
    // The conversion itself still reads only ".".
    window.Type(Box::MPGBox, "30,0");
    Convert(window);
    EXPECT_EQ(window.dialogs, 1);
}

} // namespace
