#include "FixedLayoutStyle.h"

#include <QLineEdit>
#include <QStyleOptionFrame>
#include <algorithm>

namespace platform {

namespace {

// QLineEdit's own margins round its text inside the contents rectangle
// (QLineEditPrivate::horizontalMargin and verticalMargin).
constexpr int TextHorizontalMargin = 2;
constexpr int TextVerticalMargin = 1;

QStyleOptionFrame FrameOption(const QLineEdit& box) {
    // As QLineEdit::initStyleOption fills it for a plain box.
    QStyleOptionFrame option;
    option.initFrom(&box);
    option.rect = box.contentsRect();
    option.lineWidth =
        box.hasFrame() ? box.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &box) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    if (box.isReadOnly())
        option.state |= QStyle::State_ReadOnly;
    option.features = QStyleOptionFrame::None;
    return option;
}

QMargins Capped(const QMargins& m, const QMargins& cap) {
    return {std::min(m.left(), cap.left()), std::min(m.top(), cap.top()),
            std::min(m.right(), cap.right()), std::min(m.bottom(), cap.bottom())};
}

} // namespace

FixedLayoutStyle::FixedLayoutStyle(int frameWidth, QMargins textMargins)
    : frameWidth_(std::max(0, frameWidth)), textMargins_(textMargins) {}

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

void FixedLayoutStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    if (auto* box = qobject_cast<QLineEdit*>(widget))
        box->setTextMargins(Capped(box->textMargins(), textMargins_));
}

QRect LineEditTextRoom(const QLineEdit& box) {
    const QStyleOptionFrame option = FrameOption(box);
    const QRect contents = box.style()->subElementRect(QStyle::SE_LineEditContents, &option, &box);
    return contents.marginsRemoved(box.textMargins())
        .adjusted(TextHorizontalMargin, TextVerticalMargin, -TextHorizontalMargin,
                  -TextVerticalMargin);
}

QSize LineEditTextSize(const QLineEdit& box, const QString& text) {
    return {box.fontMetrics().horizontalAdvance(text), box.fontMetrics().height()};
}

bool FitFrameToBox(QLineEdit& box) {
    box.ensurePolished(); // the style sets its text margins as it polishes
    const QSize needs = LineEditTextSize(box, QLatin1String(WidestBoxNumber));
    const QRect room = LineEditTextRoom(box);
    if (room.width() >= needs.width() && room.height() >= needs.height())
        return false;
    // What each side can spare for the frame and the text margins; the
    // frame (which the style draws) goes first, the text margins get the
    // rest.
    const int across = std::max(0, (box.width() - 2 * TextHorizontalMargin - needs.width()) / 2);
    const int down = std::max(0, (box.height() - 2 * TextVerticalMargin - needs.height()) / 2);
    const int baseFrame = box.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &box);
    const int frame = std::min({baseFrame, across, down});
    auto* style = new FixedLayoutStyle(
        frame, QMargins(across - frame, down - frame, across - frame, down - frame));
    style->setParent(&box);
    box.setStyle(style); // polishes the box again, through the proxy
    return true;
}

} // namespace platform
