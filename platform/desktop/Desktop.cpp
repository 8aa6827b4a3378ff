#include "Desktop.h"

#include "Implementations.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace platform {

namespace {

// Follows one window's native state; a child of the widget, so it goes with
// it, and of no use once the native window it listens to is gone.
class MinimiseWatch : public QObject {
public:
    MinimiseWatch(QWidget* window, std::function<void()> handler)
        : QObject(window), window_(window), handler_(std::move(handler)) {
        setObjectName(QStringLiteral("vantorel-minimise-watch"));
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
        window->installEventFilter(this);
        window->windowHandle()->installEventFilter(this);
        exposed_ = window->windowHandle()->isExposed();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && watched == window_->windowHandle()) {
            if (window_->windowHandle()->isExposed())
                exposed_ = true;
            else if (exposed_ && window_->isVisible() && Desktop::Current().MinimisesSilently())
                QTimer::singleShot(SuspendSettleMilliseconds, this, [this] { CheckSuspended(); });
        }
        // Hidden by the program; a minimise hides it too, spontaneously.
        if (event->type() == QEvent::Hide && watched == window_ && !event->spontaneous())
            exposed_ = false;
        return false;
    }

private:
    void Check() {
        if (!window_ || !handler_)
            return;
        // Only a window the user has seen can have been minimised by them.
        // mutter 48 on X11 maps a transient window iconic and hidden at
        // first and makes it normal a moment later, before its first
        // expose: that passing state is no minimise.
        if (!exposed_)
            return;
        // A window manager minimises the owner first and its transients
        // with it; by now the owner's state is known.
        if (QWidget* owner = TransientOwner(window_); owner && owner->isMinimized())
            return;
        handler_();
    }

    // A system that minimises a window without a word to the program (see
    // Desktop::MinimisesSilently) unexposes it, which is the only sign.
    // A window minimised alone is suspended while its owner stays on
    // screen; one suspended together with its owner (the owner minimised,
    // another virtual desktop) is not.
    void CheckSuspended() {
        if (!window_ || !handler_ || !window_->isVisible() || window_->windowHandle()->isExposed())
            return;
        const QWidget* owner = TransientOwner(window_);
        if (!owner || !owner->windowHandle() || !owner->windowHandle()->isExposed())
            return;
        handler_();
    }

    // How long a window's and its owner's exposure must settle: the
    // compositor tells each window apart.
    static constexpr int SuspendSettleMilliseconds = 250;

    QPointer<QWidget> window_;
    std::function<void()> handler_;
    bool exposed_ = false; // exposed since it was last shown
};

class AttachAtShow : public QObject {
public:
    AttachAtShow(QWidget* window, QWidget* owner, std::function<void()> onMinimisedAlone)
        : QObject(window), owner_(owner), handler_(std::move(onMinimisedAlone)) {
        setObjectName(QStringLiteral("vantorel-attach-at-show"));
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
        OnMinimisedAlone(window, handler_);
        return true;
    }

private:
    QPointer<QWidget> owner_;
    std::function<void()> handler_;
    bool handling_ = false;
};

} // namespace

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

void OnMinimisedAlone(QWidget* window, std::function<void()> handler) {
    if (!window)
        return;
    for (QObject* old : window->findChildren<QObject*>(QStringLiteral("vantorel-minimise-watch"),
                                                       Qt::FindDirectChildrenOnly))
        delete old;
    window->winId();
    new MinimiseWatch(window, std::move(handler));
}

void AttachToOwnerAtShow(QWidget* window, QWidget* owner, std::function<void()> onMinimisedAlone) {
    if (!window)
        return;
    // A window shown again (a message box that serves every request) is
    // attached afresh, to the owner of this showing.
    for (QObject* old : window->findChildren<QObject*>(QStringLiteral("vantorel-attach-at-show"),
                                                       Qt::FindDirectChildrenOnly))
        delete old;
    new AttachAtShow(window, owner, std::move(onMinimisedAlone));
}

bool WaitsOnOwnedWindow(const QWidget* owner) {
    return owner && (!owner->isEnabled() || QApplication::activeModalWidget() != nullptr);
}

void RaiseOwnedWindows(QWidget* owner) {
    if (!WaitsOnOwnedWindow(owner))
        return;
    QWidget* last = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == owner || !w->isVisible() || TransientOwner(w) != owner)
            continue;
        if (w->isMinimized())
            w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
        w->raise();
        last = w;
    }
    if (!last)
        return;
    last->activateWindow();
    Desktop::Current().EnsureRaisedShown(*last, *owner);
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

void MinimiseOwnerAlong(QWidget* window) {
    QWidget* owner = TransientOwner(window);
    if (!owner || !owner->isVisible() || owner->isMinimized())
        return;
    // The window manager or compositor minimises it as it would from its
    // own button; the window that was minimised first stays so. Most take
    // the transient windows along when they restore the owner, and the
    // program brings back any that stay minimised.
    owner->setWindowState(owner->windowState() | Qt::WindowMinimized);
}

// --- Going back to a size -----------------------------------------------------

namespace {

// One window's wait; a child of the window, so it goes with it.
class SizeReturn : public QObject {
public:
    explicit SizeReturn(QWidget& window) : QObject(&window), window_(window) {
        setObjectName(QStringLiteral("vantorel-size-return"));
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const std::optional<QSize> size = target_ ? target_() : std::nullopt;
            if (!size || !request_ || !request_(window_, *size))
                return;
            if (++requested_ < requests_)
                timer_.start();
        });
    }

    void Start(Desktop::SizeToKeep target, int settle, int requests,
               std::function<bool(QWidget&, QSize)> request) {
        target_ = std::move(target);
        request_ = std::move(request);
        requests_ = requests;
        requested_ = 0;
        timer_.start(settle);
    }

private:
    QWidget& window_;
    QTimer timer_;
    Desktop::SizeToKeep target_;
    std::function<bool(QWidget&, QSize)> request_;
    int requests_ = 1;
    int requested_ = 0;
};

} // namespace

void ReturnToSizeAfterSettling(QWidget& window, Desktop::SizeToKeep target, int settleMilliseconds,
                               int requests, std::function<bool(QWidget&, QSize)> request) {
    // By its name: findChild<T> wants T to be a Q_OBJECT class from Qt 6.8.
    auto* wait = dynamic_cast<SizeReturn*>(window.findChild<QObject*>(
        QStringLiteral("vantorel-size-return"), Qt::FindDirectChildrenOnly));
    if (!wait)
        wait = new SizeReturn(window);
    wait->Start(std::move(target), settleMilliseconds, requests, std::move(request));
}

bool ResizeUnlessSized(QWidget& window, QSize size) {
    if (window.size() == size)
        return false;
    window.resize(size);
    return true;
}

void LeaveFillingStateAfter(QWidget& window, int milliseconds) {
    QTimer::singleShot(milliseconds, &window, [&window] {
        constexpr Qt::WindowStates filling = Qt::WindowMaximized | Qt::WindowFullScreen;
        if (window.windowState() & filling)
            window.setWindowState(window.windowState() & ~filling);
    });
}

// --- Choosing the implementation ----------------------------------------------

std::unique_ptr<Desktop> Desktop::For(const QString& platformName) {
    if (platformName == QLatin1String("xcb"))
        return MakeX11Desktop();
    if (platformName.startsWith(QLatin1String("wayland")))
        return MakeWaylandDesktop();
    return MakePlainDesktop();
}

Desktop& Desktop::Current() {
    static const std::unique_ptr<Desktop> desktop = For(QGuiApplication::platformName());
    return *desktop;
}

} // namespace platform
