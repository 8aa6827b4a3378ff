// Any other platform (offscreen, minimal, vnc, ...): the program places its
// windows, nobody decorates them, and Qt's own figures are the truth.

#include "platform/desktop/Implementations.h"

#include <QTimer>
#include <QWidget>

namespace platform {

namespace {

class PlainDesktop final : public Desktop {
public:
    bool PlacesWindows() const override { return true; }
    bool ToolWindowDrawsOwnTitleBar() const override { return false; }
    bool QtDecorationOffersMaximise() const override { return false; }
    void MarkFixedToolWindow(const QWidget&) const override {}

    bool RequestLaidOutSize(QWidget& window, QSize laidOut) const override {
        if (window.size() == laidOut)
            return false;
        window.resize(laidOut);
        return true;
    }

    void LeaveFillingState(QWidget& window) const override {
        // From the event loop: not inside the change that is being told.
        QTimer::singleShot(0, &window, [&window] {
            constexpr Qt::WindowStates filling = Qt::WindowMaximized | Qt::WindowFullScreen;
            if (window.windowState() & filling)
                window.setWindowState(window.windowState() & ~filling);
        });
    }

    bool MinimisesSilently() const override { return false; }
    void EnsureRaisedShown(QWidget&, QWidget&) const override {}
};

} // namespace

std::unique_ptr<Desktop> MakePlainDesktop() {
    return std::make_unique<PlainDesktop>();
}

} // namespace platform
