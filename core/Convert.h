#pragma once

// The converter's one command: convert between miles per gallon and litres per
// 100 km in the direction of FromMPG, then price the journey.

#include <string>

namespace vantorel {

// The four edit boxes of the main window, by their control names.
enum class Box { MPGBox, Decibelbox, pplitre, distance };

// What Convert() needs of the main window.
class ConverterView {
public:
    virtual ~ConverterView() = default;

    // The program-wide direction flag: true converts from MPGBox.
    virtual bool FromMPG() const = 0;
    virtual std::string BoxText(Box box) const = 0;
    // Does nothing when `text` equals the box's text; otherwise replaces it and
    // fires the box's change event before returning (which may flip FromMPG).
    virtual void SetBoxText(Box box, const std::string& text) = 0;
    virtual void SetPriceCaption(const std::string& caption) = 0;
    // The modal "Invalid or missing number !" dialog.
    virtual void ShowInvalidNumber() = 0;
};

inline constexpr const char* InvalidNumberMessage = "Invalid or missing number !";
inline constexpr const char* CurrencyPrefix = "\u00A3"; // the pound sign, UTF-8

// Throws ConvertError and OverflowError; whatever was written before the error
// stays written.
void Convert(ConverterView& view);

} // namespace vantorel
