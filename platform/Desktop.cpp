#include "Desktop.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

namespace platform {

namespace {

// Follows one window's native state; a child of the widget, so it goes with
// it, and of no use once the native window it listens to is gone.
class MinimizeWatch : public QObject {
public:
    MinimizeWatch(QWidget* window, std::function<void()> handler)
        : QObject(window), window_(window), handler_(std::move(handler)) {
        setObjectName(QStringLiteral("vantorel-minimize-watch"));
        // QWindow reports the state it is asked for at once, before the
        // platform confirms it: on Wayland that is the only sign of a
        // minimise (Qt's decoration asks for it, and xdg-shell reports no
        // minimised state back). On X11 the window manager's change arrives
        // the same way.
        connect(window->windowHandle(), &QWindow::windowStateChanged, this,
                [this](Qt::WindowState state) {
                    if (state == Qt::WindowMinimized)
                        QTimer::singleShot(0, this, [this] { Check(); });
                });
    }

private:
    void Check() {
        if (!window_ || !handler_)
            return;
        // A window manager minimises the owner first and its transients
        // with it; by now the owner's state is known.
        if (QWidget* owner = TransientOwner(window_); owner && owner->isMinimized())
            return;
        handler_();
    }

    QPointer<QWidget> window_;
    std::function<void()> handler_;
};

class AttachAtShow : public QObject {
public:
    AttachAtShow(QWidget* window, QWidget* owner, std::function<void()> onMinimizedAlone)
        : QObject(window), owner_(owner), handler_(std::move(onMinimizedAlone)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || watched != parent() || handling_)
            return false;
        // The window handles its show event first (a QDialog places itself
        // there), then it is linked, still before its native window is
        // mapped. The event is not delivered a second time.
        handling_ = true;
        watched->event(event);
        handling_ = false;
        auto* window = static_cast<QWidget*>(watched);
        SetTransientOwner(window, owner_);
        OnMinimizedAlone(window, handler_);
        return true;
    }

private:
    QPointer<QWidget> owner_;
    std::function<void()> handler_;
    bool handling_ = false;
};

} // namespace

bool OnWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

bool ProgramPlacesWindows() {
    return !OnWayland();
}

void SetTransientOwner(QWidget* window, QWidget* owner) {
    if (!window || !owner || window == owner)
        return;
    owner->winId();
    window->winId();
    window->windowHandle()->setTransientParent(owner->windowHandle());
}

QWidget* TransientOwner(const QWidget* window) {
    const QWindow* handle = window ? window->windowHandle() : nullptr;
    const QWindow* parent = handle ? handle->transientParent() : nullptr;
    if (!parent)
        return nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->windowHandle() == parent)
            return w;
    }
    return nullptr;
}

void OnMinimizedAlone(QWidget* window, std::function<void()> handler) {
    if (!window)
        return;
    for (QObject* old : window->findChildren<QObject*>(QStringLiteral("vantorel-minimize-watch"),
                                                       Qt::FindDirectChildrenOnly))
        delete old;
    window->winId();
    new MinimizeWatch(window, std::move(handler));
}

void AttachToOwnerAtShow(QWidget* window, QWidget* owner, std::function<void()> onMinimizedAlone) {
    if (window)
        new AttachAtShow(window, owner, std::move(onMinimizedAlone));
}

void RestoreOwnedWindows(QWidget* owner) {
    if (!owner)
        return;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == owner || !w->isVisible() || !w->isMinimized() || TransientOwner(w) != owner)
            continue;
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
        w->raise();
        // A disabled owner waits on this window: it takes the activation.
        if (!owner->isEnabled())
            w->activateWindow();
    }
}

} // namespace platform
