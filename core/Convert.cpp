#include "Convert.h"

#include "Errors.h"
#include "NumberText.h"
#include "Real6.h"

namespace vantorel {
inline namespace VANTOREL_CORE_FLAVOUR {

namespace {

using namespace ConvertConstants;

// Goes through the working real, as every stored value does.
Extended Stored(Extended value) {
    return Real6::FromExtended(value).ToExtended();
}

} // namespace

void Convert(ConverterView& view) {
    const bool fromMPG = view.FromMPG();
    const Box source = fromMPG ? Box::MPGBox : Box::Decibelbox;
    const Box target = fromMPG ? Box::Decibelbox : Box::MPGBox;

    const std::string sourceText = view.BoxText(source);
    const StrictNumber parsed = ParseStrictNumber(sourceText);
    // Stored before it is checked: an out-of-range number overflows here
    // even when the text was invalid.
    const Extended value = Stored(parsed.value);
    if (parsed.errorPos != 0 || sourceText.empty() || !(value > Floor)) {
        view.ShowInvalidNumber();
        return;
    }

    const Extended converted =
        Stored(fromMPG ? One / (value * ReciprocalFactor) : (One / value) * Factor);
    // May fire the target's change event and so flip FromMPG.
    view.SetBoxText(target, FormatFixed(converted, 6, 2));

    const Extended distance = ParseLocaleNumber(view.BoxText(Box::distance));
    const Extended pricePerLitre = ParseLocaleNumber(view.BoxText(Box::pplitre));
    const Extended litresPrice = pricePerLitre * distance;
    if (!IsFinite(litresPrice)) {
        throw OverflowError();
    }
    // The litres box always holds a "." text here: the one FormatFixed just
    // wrote, or one ParseStrictNumber accepted. Read it with "." whatever the
    // user's separator, or a comma locale could never price a journey.
    const Extended litres = ParseLocaleNumber(view.BoxText(Box::Decibelbox), ".");
    const Extended cost = Stored((litres * litresPrice) * CostFactor);

    view.SetPriceCaption(std::string(CurrencyPrefix) + FormatFixed(cost, 6, 2));
}

} // namespace VANTOREL_CORE_FLAVOUR
} // namespace vantorel
