#pragma once

// A tool window's own title bar and frame, for a window that has no
// decoration from anyone else (a frameless window; see
// Desktop::ToolWindowDrawsOwnTitleBar). It is drawn as Qt 6's own window
// decoration (the "bradient" decoration plugin, Qt 6.4 to 6.8) draws the
// main window's beside it: the same 30-px bar and 3-px border in the
// palette's window colour, the window's icon at the left, its title in a
// 14-px font centred over the bar, and at the right the same close button (a
// cross in the window-text colour, greyed while the window is inactive).
// Qt's has no hover or pressed look for its buttons, and neither has this
// one. Unlike Qt's, it carries the close button only: no minimise or
// maximise.
//
//   - Pressing and dragging the bar moves the window (the desktop's
//     interactive move).
//   - The close button closes the window as the window manager's close
//     does: the same close event. It takes no focus and is not in the tab
//     order; screen readers see a push button named "Close".

#include <QMargins>
#include <QObject>

class QPushButton;
class QWidget;

namespace platform {

class OwnTitleBar : public QObject {
public:
    // Room the bar and the border take round the client area, in logical
    // pixels: Qt's decoration's.
    static QMargins Margins();

    // Draws on `window` and adds its close button as a child of it, after
    // its other children. Owned by `window`.
    explicit OwnTitleBar(QWidget* window);
    // Takes its close button and its drawing off the window.
    ~OwnTitleBar() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Paint();
    void PlaceCloseButton();

    QWidget* window_;
    QPushButton* close_;
};

} // namespace platform
