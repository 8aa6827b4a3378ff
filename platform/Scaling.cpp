/*
 * Pure arithmetic from design units to screen pixels, with no shared state. ScaledFontSize and
 * EffectiveLineHeight help yield the line height h; ScaleLayout hands h and the design line height
 * to ScaleLayoutBy, which rescales a copy through ScaleRect and MulDivRound. DesktopScale and
 * ChoosePicture serve a separate path, where a picture follows the desktop's scale.
 */
#include "Scaling.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace platform {

int MulDivRound(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    const long long twice = 2 * product;
    // Adding half the divisor to absolute values rounds halves up before the sign returns: -5 * 1
    // / 2 gives (10 + 2) / 4 = 3, so -3. The denominator must not be 0.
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
    // The negated tests also turn away NaN, which a plain <= 0 would let through.
    if (!(designSizeLineHeight > 0) || !(scaledLineHeight > 0))
        return designLineHeight;
    return static_cast<int>(
        std::lround(scaledLineHeight * designLineHeight / designSizeLineHeight));
}

Rect ScaleRect(const Rect& r, int h, int designLineHeight) {
    Rect out;
    out.left = MulDivRound(r.left, h, designLineHeight);
    out.top = MulDivRound(r.top, h, designLineHeight);
    // Scaling the edge, not the width, keeps touching controls touching: left 3, width 3 at 16/20
    // gives 5 - 2 = 3, where the width alone gives 2.
    out.width = MulDivRound(r.left + r.width, h, designLineHeight) - out.left;
    out.height = MulDivRound(r.top + r.height, h, designLineHeight) - out.top;
    return out;
}

FormLayout ScaleLayout(const FormLayout& layout, int h) {
    if (h == layout.designLineHeight || h <= 0)
        return layout;
    return ScaleLayoutBy(layout, h, layout.designLineHeight);
}

int RoomBelow(const FormLayout& layout, const Rect& box) {
    int room = -1;
    for (const ControlSpec& c : layout.controls) {
        const Rect& r = c.bounds;
        const bool sharesColumns = r.left < box.left + box.width && box.left < r.left + r.width;
        // This also skips the box's own entry in the layout, whose top equals box.top.
        if (!sharesColumns || r.top <= box.top)
            continue;
        const int gap = r.top - box.top;
        if (room < 0 || gap < room)
            room = gap;
    }
    return room;
}

int DevicePixelsPerMille(double devicePixelRatio) {
    if (!(devicePixelRatio > 0))
        return 1000;
    return static_cast<int>(std::lround(devicePixelRatio * 1000));
}

double DesktopScale(double devicePixelRatio, double logicalDpi, double fontDpi) {
    const double scale = devicePixelRatio * logicalDpi / fontDpi;
    // Tested after the division: a zero fontDpi has by then given infinity or NaN, which is
    // refused here.
    if (!(devicePixelRatio > 0) || !(logicalDpi > 0) || !(fontDpi > 0) || !std::isfinite(scale) ||
        !(scale > 0))
        return 1.0;
    // A scale computed as 191.99999 / 96 still means a 2x screen.
    return std::round(std::min(scale, 64.0) * 1000) / 1000;
}

namespace {
bool IsWhole(double scale) {
    return std::abs(scale - std::round(scale)) < 1e-6;
}
} // namespace

PictureChoice ChoosePicture(double scale, bool doubledExists) {
    if (IsWhole(scale) && scale >= 1) {
        const long whole = std::lround(scale);
        // With a doubled picture, scale 4 takes it and scale 3 takes the design-size one.
        return {doubledExists && whole % 2 == 0 ? 2 : 1, false};
    }
    return {doubledExists && scale > 1 ? 2 : 1, true};
}

FormLayout ScaleLayoutBy(const FormLayout& layout, int numerator, int denominator) {
    const int h = numerator;
    const int d = denominator;
    FormLayout out = layout;
    if (h == d || h <= 0 || d <= 0)
        return out;
    out.clientSize.width = MulDivRound(layout.clientSize.width, h, d);
    out.clientSize.height = MulDivRound(layout.clientSize.height, h, d);
    out.font.pixelSize = MulDivRound(layout.font.pixelSize, h, d);
    for (ControlSpec& c : out.controls) {
        c.bounds = ScaleRect(c.bounds, h, d);
        // Never below one pixel: a font of size 0 would mean "default".
        if (c.font.pixelSize > 0)
            c.font.pixelSize = std::max(1, MulDivRound(c.font.pixelSize, h, d));
    }
    return out;
}

} // namespace platform
