#include "FixedLayoutStyle.h"

#include <QApplication>
#include <QLineEdit>
#include <QStyleOptionFrame>
#include <algorithm>

namespace platform {

namespace {

// QLineEdit's own margin round its text inside the contents rectangle, above
// and below (QLineEditPrivate::verticalMargin).
constexpr int TextVerticalMargin = 1;

QStyleOptionFrame FrameOption(const QLineEdit& box, const QStyle& style) {
    // As QLineEdit::initStyleOption fills it for a plain box.
    QStyleOptionFrame option;
    option.initFrom(&box);
    option.rect = box.contentsRect();
    option.lineWidth =
        box.hasFrame() ? style.pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &box) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    if (box.isReadOnly())
        option.state |= QStyle::State_ReadOnly;
    option.features = QStyleOptionFrame::None;
    return option;
}

} // namespace

FixedLayoutStyle::FixedLayoutStyle(int frameWidth) : frameWidth_(std::max(0, frameWidth)) {}

int FixedLayoutStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                  const QWidget* widget) const {
    const int base = QProxyStyle::pixelMetric(metric, option, widget);
    if (metric == PM_DefaultFrameWidth && qobject_cast<const QLineEdit*>(widget))
        return std::min(base, frameWidth_);
    return base;
}

QRect FixedLayoutStyle::subElementRect(SubElement element, const QStyleOption* option,
                                       const QWidget* widget) const {
    const QRect base = QProxyStyle::subElementRect(element, option, widget);
    if (element != SE_LineEditContents || !option)
        return base;
    // The style's rectangle, grown to the thin frame on each side where the
    // style keeps more.
    const QRect thin = option->rect.adjusted(frameWidth_, frameWidth_, -frameWidth_, -frameWidth_);
    return base.united(thin) & option->rect;
}

QRect LineEditContents(const QLineEdit& box) {
    const QStyle& style = *box.style();
    const QStyleOptionFrame option = FrameOption(box, style);
    return style.subElementRect(QStyle::SE_LineEditContents, &option, &box);
}

int LineEditTextHeight(const QLineEdit& box) {
    return box.fontMetrics().height() + 2 * TextVerticalMargin;
}

bool FitFrameToBox(QLineEdit& box) {
    const int needed = LineEditTextHeight(box);
    if (LineEditContents(box).height() >= needed)
        return false;
    // The frame that leaves the line its height, the same on all sides.
    const int frame = std::max(0, (box.height() - needed) / 2);
    auto* style = new FixedLayoutStyle(frame);
    style->setParent(&box);
    box.setStyle(style);
    return true;
}

} // namespace platform
