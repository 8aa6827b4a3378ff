#pragma once

// The controls a form is built from: TEdit, TLabel, TButton and TImage. Each
// is the Qt widget it looks like, with its form events as Qt signals:
//   changed: an edit's text changed, typed or written by the program;
//   clicked: a left-button click inside the control (a button's press also
//            counts, by mouse, Space or Enter: QAbstractButton::clicked);
//   entered: the focus arrived from another control of the same window, or
//            at the window's first activation;
//   exited:  the focus left for another control of the same window.
// A form connects them to its handlers by member pointer (TForm::On), and
// every call of a handler goes through InvokeHandler, so an exception a
// handler lets escape is shown in the application's error box instead of
// unwinding through Qt.

#include "Layout.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <exception>
#include <functional>
#include <string>

namespace platform {

using Handler = std::function<void()>;

// Runs `handler` and hands anything it throws to HandleEscaped().
void InvokeHandler(const Handler& handler);

// Where an error goes that escaped a handler or an event's delivery: to the
// sink, which the application object sets to its uncaught-error box
// (TApplication::HandleException); with no sink it is written to stderr.
using EscapedErrorSink = void (*)(std::exception_ptr error);
void SetEscapedErrorSink(EscapedErrorSink sink);
void HandleEscaped(std::exception_ptr error);

// While one of these lives, edit boxes fire neither enter nor exit. The form
// layer uses it when focus moves only because a window is being disabled,
// re-enabled or having its focus restored, which the user never did.
class SilentFocus {
public:
    SilentFocus();
    ~SilentFocus();
    SilentFocus(const SilentFocus&) = delete;
    SilentFocus& operator=(const SilentFocus&) = delete;
    static bool Active();
};

// Tells a click (left button pressed and released inside the control) from
// the mouse events a control receives. Qt delivers the second press of a
// double click as a double-click event: a control hands that to Pressed()
// too (QWidget's default handler makes it a press; QLineEdit's does not).
class ClickTracker {
public:
    void Pressed(const QMouseEvent& event);
    // True when this release completes a click inside `control`.
    bool Released(const QMouseEvent& event, const QWidget& control);

private:
    bool leftPressedInside_ = false;
};

// A single-line edit box. Texts are UTF-8.
//   change: textChanged, so program writes count and equal writes do not;
//   click:  a left-button press and release inside the box, the second
//           press of a double click included;
//   enter/exit: focus moves within the window. Focus that comes and goes
//           with the activation of another top-level window (another
//           program, a dialog, a popup) is not an enter or exit; the form
//           handles its own first activation (EnterAtFirstActivation).
// Focus from anything but the mouse selects the whole text before the enter
// handler runs; a click places the caret and selects nothing.
// Typing and pasting stop at TypedLengthLimit characters, as in any edit box
// (a longer paste is cut there); what the program writes is kept whole.
class TEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TEdit(QWidget* parent = nullptr);

    // The most characters typing or pasting brings a box to: QLineEdit's
    // own default. Beyond about that much text, Qt's lay-out of the whole
    // line at every repaint (each blink of the caret) holds up the program.
    static constexpr int TypedLengthLimit = 32767;

    // The text as UTF-8.
    std::string Utf8Text() const;
    // Writes `text` (UTF-8) as the program's answer. Does nothing when it
    // equals the current text; otherwise changed() is emitted before this
    // returns, and the caret is then put at the start, so the box shows the
    // beginning of what was written. A text longer than TypedLengthLimit is
    // kept whole (the user can then add nothing until it is shorter than it
    // was).
    void WriteText(const std::string& text);

    // The first activation of the window put the focus here.
    void EnterAtFirstActivation();

    // Where the caret is drawn, in the box's coordinates (for screen
    // readers, which ask where each character is).
    QRect CaretRect() const { return cursorRect(); }

signals:
    void changed();
    void clicked();
    void entered();
    void exited();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void LimitAgainWhenShort();
    ClickTracker clicks_;
};

// A text label: optional auto-size to its text on one line (grows right and
// down from its top left), word wrap and transparent background. Click is a
// left-button click.
class TLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLabel(QWidget* parent = nullptr);

    void SetCaption(const std::string& caption);
    void SetAutoSize(bool autoSize);
    void SetTransparent(bool transparent);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void FitToText();
    bool autoSize_ = false;
    ClickTracker clicks_;
};

// A push button. Click runs on a mouse click, on Space, and on Enter through
// the form (TForm handles Enter for the whole window, default button
// included), so the button itself lets Enter pass to its window.
class TButton : public QPushButton {
    Q_OBJECT
public:
    explicit TButton(QWidget* parent = nullptr);

    void SetCaption(const std::string& caption);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A picture drawn at its own size from the top left, neither scaled nor
// centred, clipped by the control's bounds.
class TImage : public QLabel {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);

    // Loads a picture (a file or a ":/..." resource). A missing picture leaves
    // the control empty; returns whether it loaded. `pixelsPerLayoutPixel`
    // is how many picture pixels make one of the window's logical pixels:
    // 1 in a rescaled window, the device pixel ratio in one that is drawn in
    // device pixels, so the picture is shown at its own size either way.
    // `resample` other than 1 first resamples the picture to that many
    // times its size in picture pixels (each side rounded), for a window
    // shown at a scale the picture was not drawn for: smoothly, or else by
    // repeating each pixel (a whole `resample`).
    bool LoadPicture(const std::string& path, double pixelsPerLayoutPixel = 1.0,
                     double resample = 1.0, bool smooth = true);
    // The same, put off until the control is first shown, so that a window
    // nobody opens costs nothing at start-up.
    void SetPictureSource(const std::string& path, double pixelsPerLayoutPixel = 1.0,
                          double resample = 1.0, bool smooth = true);

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::string pendingPath_;
    double pendingRatio_ = 1.0;
    double pendingResample_ = 1.0;
    bool pendingSmooth_ = true;
};

} // namespace platform
