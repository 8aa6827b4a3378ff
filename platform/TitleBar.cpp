#include "TitleBar.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStaticText>
#include <QWindow>

namespace platform {

namespace {

// The measures of Qt's decoration, in logical pixels: its border and bar,
// its buttons (18 px square, 8 px in from the right edge, each 5 px from
// the next, centred in the bar's height), the icon's place and size, the
// title's font size, the rounding of the corners, and the cross, whose
// arms span the button's height / 2.3 with a 2-px pen.
constexpr int Border = 3;
constexpr int BarHeight = 30;
constexpr int ButtonWidth = 18;
constexpr int ButtonsRightMargin = 8;
constexpr int ButtonSpacing = 5;
constexpr int IconSize = 22;
constexpr int IconTop = 4;
constexpr int TitlePixelSize = 14;
constexpr qreal CornerRadius = 3;
constexpr qreal CrossDivisor = 2.3;
constexpr int CrossPen = 2;

// Qt's decoration takes its colours from the application's palette, not
// from the window's.
QColor Background() {
    return QGuiApplication::palette().color(QPalette::Active, QPalette::Window);
}

QColor Foreground(const QWidget& window) {
    const QPalette palette = QGuiApplication::palette();
    return window.isActiveWindow() ? palette.color(QPalette::Active, QPalette::WindowText)
                                   : palette.color(QPalette::Disabled, QPalette::WindowText);
}

// A push button that draws the decoration's cross, and nothing else.
class CloseCross : public QPushButton {
public:
    explicit CloseCross(QWidget* window) : QPushButton(window) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        const qreal size = r.height() / CrossDivisor;
        const QPointF centre = r.center();
        const QRectF cross(centre.x() - size / 2, centre.y() - size / 2, size, size);
        QPen pen(Foreground(*window()));
        pen.setWidth(CrossPen);
        p.setPen(pen);
        p.drawLine(cross.topLeft(), cross.bottomRight());
        p.drawLine(cross.bottomLeft(), cross.topRight());
    }
};

} // namespace

QMargins OwnTitleBar::Margins() {
    return {Border, BarHeight, Border, Border};
}

OwnTitleBar::OwnTitleBar(QWidget* window)
    : QObject(window), window_(window), close_(new CloseCross(window)) {
    close_->setObjectName(QStringLiteral("OwnTitleBarClose"));
    close_->setAccessibleName(QStringLiteral("Close"));
    close_->setFocusPolicy(Qt::NoFocus);
    close_->setAutoDefault(false);
    close_->setFlat(true);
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

OwnTitleBar::~OwnTitleBar() {
    window_->removeEventFilter(this);
    delete close_;
    window_->update();
}

void OwnTitleBar::PlaceCloseButton() {
    close_->setGeometry(window_->width() - ButtonWidth - ButtonsRightMargin,
                        (BarHeight - ButtonWidth) / 2, ButtonWidth, ButtonWidth);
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
    case QEvent::WindowIconChange:
        window_->update();
        close_->update();
        break;
    case QEvent::MouseButtonPress: {
        const auto* press = static_cast<QMouseEvent*>(event);
        QWindow* handle = window_->windowHandle();
        if (press->button() == Qt::LeftButton && press->position().y() < BarHeight && handle &&
            handle->startSystemMove())
            return true;
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void OwnTitleBar::Paint() {
    const int w = window_->width();
    const int h = window_->height();
    const QRect whole(0, 0, w, h);
    const QRect client = whole.marginsRemoved(Margins());
    QPainter p(window_);
    p.setRenderHint(QPainter::Antialiasing);

    // The bar and the border: a rounded rectangle in the window colour, in
    // the four strips round the client area.
    QPainterPath rounded;
    rounded.addRoundedRect(whole, CornerRadius, CornerRadius);
    const QRect strips[] = {QRect(0, 0, w, BarHeight), QRect(0, client.bottom() + 1, w, Border),
                            QRect(0, client.top(), Border, client.height()),
                            QRect(client.right() + 1, client.top(), Border, client.height())};
    for (const QRect& strip : strips) {
        p.save();
        p.setClipRect(strip);
        p.fillPath(rounded, Background());
        p.restore();
    }

    const QIcon icon = window_->windowIcon();
    if (!icon.isNull())
        icon.paint(&p, QRect(Border + ButtonSpacing, IconTop, IconSize, IconSize));

    const QString title = window_->windowTitle();
    if (title.isEmpty())
        return;
    // Centred over the whole bar by its size in the application's font at
    // 14 px, and drawn in that font, clipped between the icon and the
    // buttons. Qt's decoration keeps one prepared text, which its first
    // paint lays out again in the 14-px font it draws with; every later
    // paint centres it by that size.
    QFont font = QApplication::font();
    font.setPixelSize(TitlePixelSize);
    QStaticText text(title);
    text.setTextFormat(Qt::PlainText);
    QTextOption option(Qt::AlignHCenter | Qt::AlignVCenter);
    option.setWrapMode(QTextOption::NoWrap);
    text.setTextOption(option);
    text.prepare(QTransform(), font);
    const QSizeF size = text.size();
    QRect clip(0, 0, w, BarHeight);
    clip.setLeft(Border + ButtonSpacing + (icon.isNull() ? 0 : IconSize + ButtonSpacing));
    clip.setRight(close_->x() - ButtonSpacing);
    p.setClipRect(clip);
    p.setPen(Foreground(*window_));
    p.setFont(font);
    p.drawStaticText(QPoint(static_cast<int>((w - size.width()) / 2),
                            static_cast<int>((BarHeight - size.height()) / 2)),
                     text);
}

} // namespace platform
