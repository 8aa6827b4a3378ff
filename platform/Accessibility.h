#pragma once

// What the form layer tells screen readers, and how it shows keyboard users
// where the focus is, beyond what Qt does by itself:
//   - a form is a window of the kind its border says (WindowRole): a frame
//     for a normal window, a dialog for a tool window; a message box is a
//     dialog; a picture is an image whether or not it has been loaded yet;
//   - the layout's accessibility data reaches the controls: labels are
//     connected to the controls they describe, names and descriptions are
//     set (ApplyAccessibility);
//   - an edit box reports its text as one attribute run, so a screen reader
//     reading it run by run reads it whole;
//   - a focused push button always shows a dotted focus rectangle inside
//     its frame, whether the focus came from the keyboard, a mouse click or
//     the window's activation. Qt's Fusion style marks a focused button only
//     after Tab or Backtab in that window, and then with the same frame as
//     the default button, so the focus on the default button is never seen.
//
// None of this costs anything at start-up: the factory runs only when a
// screen reader (or a test) asks for a control's interface.

#include "Layout.h"

#include <QAccessible>
#include <string>
#include <vector>

class QWidget;

namespace platform {

// The role screen readers are given for a form with this border.
QAccessible::Role WindowRole(BorderStyle border);

// A top-level widget that tells screen readers what kind of window it is:
// they are given WindowRole(WindowBorder()), read each time they ask, so an
// interface obtained before the window had its layout still tells the
// truth. TForm is one.
class AccessibleWindow {
public:
    virtual BorderStyle WindowBorder() const = 0;

protected:
    AccessibleWindow() = default;
    AccessibleWindow(const AccessibleWindow&) = default;
    AccessibleWindow& operator=(const AccessibleWindow&) = default;
    ~AccessibleWindow() = default;
};

// Installs the accessibility factory and the style that marks the focused
// button for the whole application. Call once, after the QApplication is
// created and before any window is built.
void InstallAccessibility();

// Gives the controls of `window` (its direct children, found by name) the
// accessibility data of `controls`: accessible names and descriptions, and
// each label's connection to the control it describes (QLabel::setBuddy,
// which Qt reports as label-for / labelled-by). An edit box takes the caption
// of the first label that describes it as its name, unless it has a name of
// its own; any other control keeps its own text as its name. Throws
// std::logic_error for a label that describes a control the window lacks.
void ApplyAccessibility(QWidget& window, const std::vector<ControlSpec>& controls);

// Has screen readers say `text` (UTF-8) at once, without moving the focus or
// changing anything on the screen. From Qt 6.8 it is Qt's announcement event
// of the control of `window` that has the focus (the window itself when none
// has); before, a notification of the window that no control draws, which
// Orca 43 speaks as "notification" and the text. Qt sends nothing while no
// screen reader is listening.
void Announce(QWidget& window, const std::string& text);

} // namespace platform
