#pragma once

// A tool window's own title bar and frame, for a window that has no
// decoration from anyone else (a frameless window; see Desktop::ToolWindowDrawsOwnTitleBar). Along
// the top edge: the window's title and one close button; round the window, a 1-px frame in the
// palette's dark colour. The client area sits inside: the bar's height below the top edge, one
// pixel in from the other three.
//
//   - Pressing and dragging the bar moves the window (the desktop's
//     interactive move).
//   - The close button closes the window as the window manager's close
//     does: the same close event. It takes no focus and is not in the tab
//     order; screen readers see a push button named "Close".
//   - Colours come from the window's palette: the highlight colour and its
//     text while the window is active, the button colour and its text
//     otherwise.

#include <QMargins>
#include <QObject>

class QPushButton;
class QWidget;

namespace platform {

class OwnTitleBar : public QObject {
public:
    // Room the bar and the frame take round the client area of a window in
    // the application's font.
    static QMargins Margins();

    // Draws on `window` and adds its close button as a child of it, after
    // its other children. Owned by `window`.
    explicit OwnTitleBar(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Paint();
    void PlaceCloseButton();

    QWidget* window_;
    QPushButton* close_;
};

} // namespace platform
