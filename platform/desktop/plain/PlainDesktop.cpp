// Any other platform (offscreen, minimal, vnc, ...): the program places its
// windows, nobody decorates them, and Qt's own figures are the truth.

#include "platform/desktop/Implementations.h"

#include <QWidget>

namespace platform {

namespace {

// How long the size and state must stay unchanged before a window goes back
// to its laid-out size.
constexpr int SettleMilliseconds = 150;

class PlainDesktop final : public Desktop {
public:
    bool PlacesWindows() const override { return true; }
    bool ToolWindowDrawsOwnTitleBar() const override { return false; }
    bool DrawsTitleBarOf(const QWidget&) const override { return false; }
    bool QtDecorationOffersMaximise() const override { return false; }
    void MarkFixedToolWindow(const QWidget&) const override {}

    // Qt's figure is the truth: one request, after the same settling as on
    // a desktop, so that a size given from outside is seen for a moment.
    void ReturnToSize(QWidget& window, SizeToKeep target) const override {
        ReturnToSizeAfterSettling(window, std::move(target), SettleMilliseconds, 1,
                                  &ResizeUnlessSized);
    }

    void LeaveFillingState(QWidget& window) const override {
        // From the event loop: not inside the change that is being told.
        LeaveFillingStateAfter(window, 0);
    }

    bool MinimisesSilently() const override { return false; }
    void EnsureRaisedShown(QWidget&, QWidget&) const override {}
    void WatchWindows(QApplication&) const override {}
};

} // namespace

std::unique_ptr<Desktop> MakePlainDesktop() {
    return std::make_unique<PlainDesktop>();
}

} // namespace platform
