#pragma once

// The main window as Convert() sees it, for the core's tests, fuzzers and
// benchmarks. Writing a box behaves like the real edit box: nothing happens
// for an equal text; otherwise the text changes and the box's change event
// runs at once, and the change events of the two consumption boxes set the
// direction to that box.

#include "core/Convert.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {
inline namespace VANTOREL_CORE_FLAVOUR {
namespace testing {

class FakeConverterView : public ConverterView {
public:
    bool fromMPG = false;
    // The box texts by Box, with the window's default price and distance.
    std::array<std::string, 4> boxes{"", "", "69.9", "100"};
    std::string price = "0";
    int dialogs = 0;
    int captions = 0;
    int writes = 0;             // SetBoxText calls, whether they changed a text or not
    std::optional<Box> written; // the box of the last one
    std::vector<Box> changes;   // the boxes whose text a write changed, in order

    std::string& operator[](Box box) { return boxes[static_cast<std::size_t>(box)]; }
    const std::string& operator[](Box box) const { return boxes[static_cast<std::size_t>(box)]; }

    // The user typing into a box: its change event runs too.
    void Type(Box box, const std::string& text) {
        (*this)[box] = text;
        SetDirection(box);
    }

    bool FromMPG() const override { return fromMPG; }
    std::string BoxText(Box box) const override { return (*this)[box]; }
    void SetBoxText(Box box, const std::string& text) override {
        ++writes;
        written = box;
        if ((*this)[box] == text) {
            return;
        }
        (*this)[box] = text;
        changes.push_back(box);
        SetDirection(box);
    }
    void SetPriceCaption(const std::string& caption) override {
        ++captions;
        price = caption;
    }
    void ShowInvalidNumber() override { ++dialogs; }

private:
    void SetDirection(Box box) {
        if (box == Box::MPGBox) {
            fromMPG = true;
        } else if (box == Box::Decibelbox) {
            fromMPG = false;
        }
    }
};

} // namespace testing
} // namespace VANTOREL_CORE_FLAVOUR
} // namespace vantorel
