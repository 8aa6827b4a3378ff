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
// A box's text goes inside the style's contents rectangle
// (SE_LineEditContents), less the text margins some styles give a box as
// they polish it (Adwaita: 8 px left and right, 2 above and below), less
// QLineEdit's own margin. Where that room no longer holds a line of the
// box's font, or a number as wide as the widest the program writes, the box
// is given a FixedLayoutStyle: the same style, with a thinner frame and
// smaller text margins, by as much as the text needs. It draws everything as
// the style does. A box whose style leaves the text its room keeps that
// style untouched, so nothing changes for it.

#include <QMargins>
#include <QProxyStyle>
#include <QSize>

class QLineEdit;

namespace platform {

class FixedLayoutStyle : public QProxyStyle {
public:
    // With edit-box frames of at most `frameWidth` pixels, and text margins
    // of at most `textMargins`. No base style is given, so the proxy takes
    // the one Qt takes for the application (the desktop's, or -style /
    // QT_STYLE_OVERRIDE): a fresh instance, which it owns.
    FixedLayoutStyle(int frameWidth, QMargins textMargins);

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget) const override;
    // The style's own polish, with the box's text margins kept within
    // bounds (the style sets them here, and again at every re-polish).
    void polish(QWidget* widget) override;
    using QProxyStyle::polish;

    int FrameWidth() const { return frameWidth_; }

private:
    int frameWidth_;
    QMargins textMargins_;
};

// The widest text a box is made to show whole: a number as the program
// writes its results, three digits before the point and two after.
inline constexpr const char* WidestBoxNumber = "000.00";

// Where `box` (polished, at its size) lays out its text: its style's
// contents rectangle less its text margins and QLineEdit's own margins.
QRect LineEditTextRoom(const QLineEdit& box);

// What one line of `text` takes in `box`'s font: its advance and the font's
// line height.
QSize LineEditTextSize(const QLineEdit& box, const QString& text);

// Gives `box`, already at its size, a FixedLayoutStyle when its own style
// leaves too little room for WidestBoxNumber; does nothing when it does not.
// Returns whether it did.
bool FitFrameToBox(QLineEdit& box);

} // namespace platform
