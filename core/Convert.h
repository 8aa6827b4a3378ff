#pragma once

// The converter's one command: convert between miles per gallon and litres per
// 100 km in the direction of FromMPG, then price the journey.

#include "Extended.h" // the core's namespace

#include <string>

namespace vantorel {
inline namespace VANTOREL_CORE_FLAVOUR {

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

// The constants of the computation, as x87 bits: a long double literal would
// be rounded to the target's own format.
namespace ConvertConstants {
// 282.5 litres per 100 km make 1 mile per imperial gallon.
inline constexpr Extended Factor = FromX87(0x4007, 0x8D40000000000000); // 282.5
// The extended number nearest to 1 / 282.5.
inline constexpr Extended ReciprocalFactor = FromX87(0x3FF6, 0xE7FC600E7FC600E8);
inline constexpr Extended One = 1;
// 1.6 km to the mile, consumption per 100 km, 100 pence to the pound: the
// extended number nearest to 1.6e-4.
inline constexpr Extended CostFactor = FromX87(0x3FF2, 0xA7C5AC471B478423);
// A source value must be strictly greater.
inline constexpr Extended Floor = 0;
} // namespace ConvertConstants

// Throws ConvertError and OverflowError; whatever was written before the error
// stays written.
void Convert(ConverterView& view);

} // namespace VANTOREL_CORE_FLAVOUR
} // namespace vantorel
