#include "Scaling.h"

#include <cmath>
#include <cstdlib>

namespace platform {

int MulDivRound(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    const long long twice = 2 * product;
    long long q = (std::llabs(twice) + std::llabs(denominator)) / (2LL * std::llabs(denominator));
    const bool negative = (product < 0) != (denominator < 0);
    if (negative)
        q = -q;
    return static_cast<int>(q);
}

int ScaledFontSize(int designSize, double ppi, int designPpi) {
    return static_cast<int>(std::lround(designSize * ppi / designPpi));
}

int EffectiveLineHeight(double scaledLineHeight, double designSizeLineHeight,
                        int designLineHeight) {
    if (!(designSizeLineHeight > 0) || !(scaledLineHeight > 0))
        return designLineHeight;
    return static_cast<int>(
        std::lround(scaledLineHeight * designLineHeight / designSizeLineHeight));
}

Rect ScaleRect(const Rect& r, int h, int designLineHeight) {
    Rect out;
    out.left = MulDivRound(r.left, h, designLineHeight);
    out.top = MulDivRound(r.top, h, designLineHeight);
    out.width = MulDivRound(r.left + r.width, h, designLineHeight) - out.left;
    out.height = MulDivRound(r.top + r.height, h, designLineHeight) - out.top;
    return out;
}

FormLayout ScaleLayout(const FormLayout& layout, int h) {
    FormLayout out = layout;
    const int d = layout.designLineHeight;
    if (h == d || h <= 0)
        return out;
    out.clientSize.width = MulDivRound(layout.clientSize.width, h, d);
    out.clientSize.height = MulDivRound(layout.clientSize.height, h, d);
    out.font.pixelSize = MulDivRound(layout.font.pixelSize, h, d);
    for (ControlSpec& c : out.controls) {
        c.bounds = ScaleRect(c.bounds, h, d);
        c.font.pixelSize = MulDivRound(c.font.pixelSize, h, d);
    }
    return out;
}

} // namespace platform
