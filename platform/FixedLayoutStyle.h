#pragma once

// Edit boxes in a layout of fixed places and sizes, under any widget style.
//
// A box's height comes from its style (QLineEdit::sizeHint), but never more
// than the room the layout leaves it: down to the next control below that
// shares some of its columns (RoomBelow in Scaling.h). Styles that ask for
// more than that (Adwaita asks 36 px whatever the font, where the rows of
// the main window are 32 px apart at 96 dpi) get the room, and the box is
// drawn by the style into it.
//
// Where the style's contents rectangle in that height (SE_LineEditContents)
// no longer holds a line of the box's font, the box is given a
// FixedLayoutStyle: the same style, with a thinner frame. It draws
// everything as the style does; only the frame width and the contents
// rectangle come out smaller, by as much as the font needs. A box whose
// style has room keeps that style untouched, so nothing changes for it.

#include <QProxyStyle>

class QLineEdit;

namespace platform {

class FixedLayoutStyle : public QProxyStyle {
public:
    // With edit-box frames of at most `frameWidth` pixels. No base style is
    // given, so the proxy takes the one Qt takes for the application (the
    // desktop's, or -style / QT_STYLE_OVERRIDE): a fresh instance, which it
    // owns.
    explicit FixedLayoutStyle(int frameWidth);

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget) const override;

    int FrameWidth() const { return frameWidth_; }

private:
    int frameWidth_;
};

// The contents rectangle `box`'s style gives it at its current size: where
// QLineEdit lays out its text.
QRect LineEditContents(const QLineEdit& box);

// The height a line of `box`'s text needs inside its contents rectangle
// (the font's line height and QLineEdit's own margin above and below).
int LineEditTextHeight(const QLineEdit& box);

// Gives `box`, already at its size, a FixedLayoutStyle when its own style's
// contents rectangle is too short for a line of its font; does nothing when
// it is not. Returns whether it did.
bool FitFrameToBox(QLineEdit& box);

} // namespace platform
