#include "Controls.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QShowEvent>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <utility>

namespace platform {

namespace {
int silentFocusDepth = 0;
EscapedErrorSink escapedErrorSink = nullptr;

bool IsWindowSwitch(Qt::FocusReason reason) {
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}
} // namespace

void InvokeHandler(const Handler& handler) {
    if (!handler)
        return;
    try {
        handler();
    } catch (...) {
        HandleEscaped(std::current_exception());
    }
}

void SetEscapedErrorSink(EscapedErrorSink sink) {
    escapedErrorSink = sink;
}

void HandleEscaped(std::exception_ptr error) {
    if (escapedErrorSink) {
        escapedErrorSink(error);
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vantorel: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "vantorel: unknown error\n");
    }
}

// --- SilentFocus -------------------------------------------------------------

SilentFocus::SilentFocus() {
    ++silentFocusDepth;
}
SilentFocus::~SilentFocus() {
    --silentFocusDepth;
}
bool SilentFocus::Active() {
    return silentFocusDepth > 0;
}

// --- ClickTracker ------------------------------------------------------------

void ClickTracker::Pressed(const QMouseEvent& event) {
    leftPressedInside_ = event.button() == Qt::LeftButton;
}

bool ClickTracker::Released(const QMouseEvent& event, const QWidget& control) {
    if (event.button() != Qt::LeftButton)
        return false;
    const bool click = leftPressedInside_ && control.rect().contains(event.position().toPoint());
    leftPressedInside_ = false;
    return click;
}

// --- TEdit -------------------------------------------------------------------

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
    setMaxLength(TypedLengthLimit);
    connect(this, &QLineEdit::textChanged, this, &TEdit::changed);
    // Once the user has brought a long text the program wrote down to the
    // usual length, the usual limit holds again. From the event loop: Qt
    // is still finishing the edit when it says so.
    connect(this, &QLineEdit::textEdited, this, &TEdit::LimitAgainWhenShort, Qt::QueuedConnection);
}

void TEdit::LimitAgainWhenShort() {
    if (maxLength() <= TypedLengthLimit || text().size() > TypedLengthLimit)
        return;
    // Setting the limit writes the text again (the same text, so no change
    // event), which puts the caret at the end and drops the selection.
    const int cursor = cursorPosition();
    const int start = selectionStart();
    const int length = selectionLength();
    setMaxLength(TypedLengthLimit);
    if (start >= 0 && length > 0) {
        // The caret at the end of the selection it was at.
        const bool atStart = cursor == start;
        setSelection(atStart ? start + length : start, atStart ? -length : length);
    } else {
        setCursorPosition(cursor);
    }
}

std::string TEdit::Utf8Text() const {
    return text().toStdString();
}

void TEdit::WriteText(const std::string& text) {
    const QString value = QString::fromStdString(text);
    if (value == this->text())
        return;
    // QLineEdit cuts what it is given at its maximum length, and cuts its
    // text again whenever that maximum changes. So the limit is raised to a
    // longer text before it is written, and brought back to the usual one
    // once the text written fits in that: neither step cuts anything, nor
    // changes the text a second time.
    const int length = static_cast<int>(std::min<qsizetype>(value.size(), INT_MAX));
    if (length > maxLength())
        setMaxLength(length);
    setText(value); // textChanged emits changed() synchronously
    if (maxLength() > std::max(length, TypedLengthLimit))
        setMaxLength(std::max(length, TypedLengthLimit));
    // QLineEdit leaves the caret at the end and scrolls to it, so a text
    // wider than the box would show its end: " 2.8E+0037" would read
    // ".8E+0037". A written result shows its start and is cut on the right.
    home(false);
}

void TEdit::EnterAtFirstActivation() {
    selectAll();
    emit entered();
}

void TEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (IsWindowSwitch(event->reason()) || SilentFocus::Active())
        return;
    // QLineEdit selects all only for Tab, Backtab and shortcuts; a focus the
    // program gives counts as keyboard focus too. The mouse press that gave
    // the focus goes on to place the caret.
    if (event->reason() != Qt::MouseFocusReason)
        selectAll();
    emit entered();
}

void TEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (IsWindowSwitch(event->reason()) || SilentFocus::Active())
        return;
    emit exited();
}

bool TEdit::event(QEvent* event) {
    // Releasing Enter restarts the caret's blinking, which repaints the box.
    // Enter only ever acts on the window, so the box skips that: Qt lays
    // out the whole text to repaint a box, which takes long for a huge text,
    // and it would hold back the answer Enter has just written elsewhere.
    if (event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            event->ignore();
            return false;
        }
    }
    return QLineEdit::event(event);
}

void TEdit::mousePressEvent(QMouseEvent* event) {
    QLineEdit::mousePressEvent(event);
    clicks_.Pressed(*event);
}

void TEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt turns the second press of a double click into this event, and
    // QLineEdit does not pass it on as a press; it still starts a click.
    QLineEdit::mouseDoubleClickEvent(event);
    clicks_.Pressed(*event);
}

void TEdit::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    if (clicks_.Released(*event, *this))
        emit clicked();
}

// --- TLabel ------------------------------------------------------------------

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setFocusPolicy(Qt::NoFocus);
    setContentsMargins(0, 0, 0, 0);
    setMargin(0);
    setIndent(0);
}

void TLabel::SetCaption(const std::string& caption) {
    setText(QString::fromStdString(caption));
    FitToText();
}

void TLabel::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    FitToText();
}

void TLabel::SetTransparent(bool transparent) {
    setAutoFillBackground(!transparent);
    setAttribute(Qt::WA_TranslucentBackground, false);
}

void TLabel::FitToText() {
    if (autoSize_)
        resize(sizeHint());
}

void TLabel::mousePressEvent(QMouseEvent* event) {
    QLabel::mousePressEvent(event);
    clicks_.Pressed(*event);
}

void TLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (clicks_.Released(*event, *this))
        emit clicked();
}

// --- TButton -----------------------------------------------------------------

TButton::TButton(QWidget* parent) : QPushButton(parent) {
    setAutoDefault(false);
}

void TButton::SetCaption(const std::string& caption) {
    setText(QString::fromStdString(caption));
}

void TButton::keyPressEvent(QKeyEvent* event) {
    // QPushButton would click itself on Enter when it is the default button,
    // even with Shift held; the window decides what Enter does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->ignore();
        return;
    }
    QPushButton::keyPressEvent(event);
}

// --- TImage ------------------------------------------------------------------

TImage::TImage(QWidget* parent) : QLabel(parent) {
    setFocusPolicy(Qt::NoFocus);
    setScaledContents(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setContentsMargins(0, 0, 0, 0);
    setMargin(0);
    setIndent(0);
}

bool TImage::LoadPicture(const std::string& path, double pixelsPerLayoutPixel, double resample,
                         bool smooth) {
    QPixmap pixmap(QString::fromStdString(path));
    if (pixmap.isNull()) {
        clear();
        return false;
    }
    if (resample > 0 && resample != 1.0)
        pixmap = pixmap.scaled(static_cast<int>(std::lround(pixmap.width() * resample)),
                               static_cast<int>(std::lround(pixmap.height() * resample)),
                               Qt::IgnoreAspectRatio,
                               smooth ? Qt::SmoothTransformation : Qt::FastTransformation);
    pixmap.setDevicePixelRatio(pixelsPerLayoutPixel > 0 ? pixelsPerLayoutPixel : 1.0);
    setPixmap(pixmap);
    return true;
}

void TImage::SetPictureSource(const std::string& path, double pixelsPerLayoutPixel, double resample,
                              bool smooth) {
    pendingPath_ = path;
    pendingRatio_ = pixelsPerLayoutPixel;
    pendingResample_ = resample;
    pendingSmooth_ = smooth;
    if (isVisible())
        showEvent(nullptr);
}

void TImage::showEvent(QShowEvent* event) {
    if (!pendingPath_.empty()) {
        const std::string path = std::move(pendingPath_);
        pendingPath_.clear();
        LoadPicture(path, pendingRatio_, pendingResample_, pendingSmooth_);
    }
    if (event)
        QLabel::showEvent(event);
}

} // namespace platform
