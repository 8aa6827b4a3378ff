#include "TitleBar.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QWindow>
#include <algorithm>

namespace platform {

namespace {

// Space above and below the title text, and round the close button, in
// logical pixels.
constexpr int TextPadding = 4;
constexpr int ButtonPadding = 2;
constexpr int FrameWidth = 1;

int BarHeight() {
    return FrameWidth + QFontMetrics(QApplication::font()).height() + 2 * TextPadding;
}

struct BarColours {
    QColor background;
    QColor text;
};

BarColours ColoursFor(const QWidget& window) {
    const QPalette& p = window.palette();
    if (window.isActiveWindow())
        return {p.color(QPalette::Active, QPalette::Highlight),
                p.color(QPalette::Active, QPalette::HighlightedText)};
    return {p.color(QPalette::Inactive, QPalette::Button),
            p.color(QPalette::Inactive, QPalette::ButtonText)};
}

// A push button that draws a cross in the bar's text colour, on a tint of
// that colour while the pointer is over it or it is held down.
class CloseCross : public QPushButton {
public:
    explicit CloseCross(QWidget* window) : QPushButton(window) {}

protected:
    void paintEvent(QPaintEvent*) override {
        const BarColours colours = ColoursFor(*window());
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isDown() || underMouse()) {
            QColor tint = colours.text;
            tint.setAlpha(isDown() ? 90 : 50);
            p.fillRect(rect(), tint);
        }
        const qreal side = std::min(width(), height());
        const qreal inset = side * 0.3;
        const QRectF cross = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        p.setPen(QPen(colours.text, std::max(1.0, side / 12.0), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(cross.topLeft(), cross.bottomRight());
        p.drawLine(cross.topRight(), cross.bottomLeft());
    }
};

} // namespace

QMargins OwnTitleBar::Margins() {
    return {FrameWidth, BarHeight(), FrameWidth, FrameWidth};
}

OwnTitleBar::OwnTitleBar(QWidget* window)
    : QObject(window), window_(window), close_(new CloseCross(window)) {
    close_->setObjectName(QStringLiteral("OwnTitleBarClose"));
    close_->setAccessibleName(QStringLiteral("Close"));
    close_->setFocusPolicy(Qt::NoFocus);
    close_->setAutoDefault(false);
    close_->setFlat(true);
    close_->setAttribute(Qt::WA_Hover); // repainted as the pointer enters and leaves
    // The window's close as a window manager's arrives: through its native
    // window, which hands the widget its close event.
    QObject::connect(close_, &QPushButton::clicked, this, [window] {
        if (QWindow* handle = window->windowHandle())
            handle->close();
        else
            window->close();
    });
    PlaceCloseButton();
    window->installEventFilter(this);
}

void OwnTitleBar::PlaceCloseButton() {
    const QMargins m = Margins();
    const int side = m.top() - FrameWidth - 2 * ButtonPadding;
    close_->setGeometry(window_->width() - FrameWidth - ButtonPadding - side,
                        FrameWidth + ButtonPadding, side, side);
}

bool OwnTitleBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint:
        // Drawn over the window's background and under its children; the
        // window itself draws nothing.
        Paint();
        break;
    case QEvent::Resize:
        PlaceCloseButton();
        break;
    case QEvent::ActivationChange:
    case QEvent::WindowTitleChange:
        window_->update();
        close_->update();
        break;
    case QEvent::MouseButtonPress: {
        const auto* press = static_cast<QMouseEvent*>(event);
        QWindow* handle = window_->windowHandle();
        if (press->button() == Qt::LeftButton && press->position().y() < Margins().top() &&
            handle && handle->startSystemMove())
            return true;
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void OwnTitleBar::Paint() {
    const BarColours colours = ColoursFor(*window_);
    const QMargins m = Margins();
    const int w = window_->width();
    const int h = window_->height();
    QPainter p(window_);
    p.fillRect(QRect(0, 0, w, m.top()), colours.background);

    const QColor frame = window_->palette().color(QPalette::Dark);
    p.fillRect(QRect(0, 0, w, FrameWidth), frame);
    p.fillRect(QRect(0, m.top() - FrameWidth, w, FrameWidth), frame);
    p.fillRect(QRect(0, h - FrameWidth, w, FrameWidth), frame);
    p.fillRect(QRect(0, 0, FrameWidth, h), frame);
    p.fillRect(QRect(w - FrameWidth, 0, FrameWidth, h), frame);

    const QFont font = QApplication::font();
    const QFontMetrics metrics(font);
    const QRect text(FrameWidth + 2 * TextPadding, FrameWidth,
                     close_->x() - 2 * TextPadding - (FrameWidth + 2 * TextPadding),
                     m.top() - 2 * FrameWidth);
    p.setFont(font);
    p.setPen(colours.text);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
               metrics.elidedText(window_->windowTitle(), Qt::ElideRight, text.width()));
}

} // namespace platform
