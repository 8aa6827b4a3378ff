#pragma once

// Rescaling a layout drawn at one pixel density for the screen it is shown on.
//
// The layout is drawn at FormLayout::designPpi (120), where the window font's
// line height is FormLayout::designLineHeight (20). On a screen of `ppi`:
//   1. the window font's size is scaled by ppi / designPpi, rounded;
//   2. the line height h of that font is measured on the screen;
//   3. when h differs from the design line height, every control's left and
//      top become value * h / 20, its right and bottom edges likewise (so the
//      width and height are the scaled edges minus the scaled left and top),
//      fonts and the client size scale by h / 20; every product is rounded
//      half away from zero.
//
// On Linux the design fonts do not exist and the fallback fonts do not have
// a 20 px line height at 16 px, so the form measures h relative to the same
// font at its design size: h = round(lineHeight(scaled font) * 20 /
// lineHeight(font at design size)). At 120 ppi this makes h exactly 20, so
// nothing moves; at 96 ppi it gives 16, the factor 0.8. The functions here
// take h as a number so that they stay pure and exactly testable; the
// measuring lives in Form.cpp. The ppi is Qt's logical dots per inch, so Qt's
// own device-pixel-ratio scaling still applies on top.

#include "Layout.h"

namespace platform {

// value * numerator / denominator, rounded half away from zero.
int MulDivRound(int value, int numerator, int denominator);

// Step 1: the window font's size on a screen of `ppi`.
int ScaledFontSize(int designSize, double ppi, int designPpi);

// Step 2: h from the two measured line heights of the same font family, at
// the scaled size and at the design size, rounded to whole pixels. The
// heights are measured unrounded (QFontMetricsF): whole-pixel heights of
// small fonts are too coarse for a ratio.
int EffectiveLineHeight(double scaledLineHeight, double designSizeLineHeight, int designLineHeight);

// Step 3: a control's bounds for line height h.
Rect ScaleRect(const Rect& r, int h, int designLineHeight);

// Step 3 for a whole layout: bounds, fonts and client size. Returns the layout
// unchanged when h equals its design line height. Edit boxes get a scaled
// height here too; the form replaces it with the height their font gives them.
FormLayout ScaleLayout(const FormLayout& layout, int h);

// The height a control at `box` may take without running into another: from
// its top to the top of the nearest control of `layout` below it that shares
// some of its columns; -1 when there is none.
int RoomBelow(const FormLayout& layout, const Rect& box);

// Every bound, font size and the client size multiplied by
// numerator / denominator, each product rounded; right and bottom edges are
// scaled as in ScaleLayout.
FormLayout ScaleLayoutBy(const FormLayout& layout, int numerator, int denominator);

// The factor, as numerator / 1000, that undoes a device pixel ratio: a layout
// that must not be rescaled is drawn in device pixels, and Qt multiplies
// logical sizes by the ratio.
int DevicePixelsPerMille(double devicePixelRatio);

// The desktop's scale on a screen, for a layout that is not rescaled for the
// screen's density but is scaled with the desktop, as a desktop scales every
// window that does not scale itself: the device pixels, across and down, that
// one design pixel takes. Qt's figures for the screen are its device pixel
// ratio and its logical dots per inch; between them they hold the desktop's
// scale (the desktop's dpi setting, its output scale, QT_SCALE_FACTOR),
// split by Qt's rounding policy: with the ratio rounded down, the rest is in
// the logical dpi (144 dpi: ratio 1 at 144 logical dpi). A font density
// given to Qt (QT_FONT_DPI, `fontDpi`; 96 when none is) takes the place of
// the desktop's own dpi in both, and is taken out: it changes the fonts, not
// the desktop's scale. The result is ratio * logicalDpi / fontDpi, to three
// decimals; 1 where a figure is not a positive number.
double DesktopScale(double devicePixelRatio, double logicalDpi, double fontDpi);

// A picture drawn at its design size, and maybe also at twice it, shown at
// the desktop's `scale`. At a whole scale every design pixel is exactly
// scale x scale device pixels: the picture drawn at twice the size where the
// scale is even, else the design-size one, each pixel repeated. Between
// whole scales the picture is resampled smoothly, from the doubled one
// where there is one and the scale is above 1.
struct PictureChoice {
    int drawnScale = 1; // 1: the design-size picture, 2: the doubled one
    bool smooth = false;
    friend bool operator==(const PictureChoice&, const PictureChoice&) = default;
};
PictureChoice ChoosePicture(double scale, bool doubledExists);

} // namespace platform
