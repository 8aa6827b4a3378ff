#include "Desktop.h"

#include "XcbLibrary.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <cstdint>
#include <cstdlib>

#if QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
#endif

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
            else if (exposed_ && window_->isVisible() && OnWayland())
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

    // A compositor that draws the title bars itself (KWin) minimises a
    // window without a word to the program; from Qt 6.5 the window's
    // suspended state (xdg-shell 6) unexposes it, which is the only sign.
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

#if QT_CONFIG(xcb)
// libxcb's entry points (XcbLibrary.h).
struct XcbCookie {
    unsigned int sequence;
};
struct XcbGeometryReply {
    std::uint8_t responseType;
    std::uint8_t depth;
    std::uint16_t sequence;
    std::uint32_t length;
    std::uint32_t root;
    std::int16_t x;
    std::int16_t y;
    std::uint16_t width;
    std::uint16_t height;
    std::uint16_t borderWidth;
};
using XcbGetGeometry = XcbCookie (*)(xcb_connection_t*, std::uint32_t);
using XcbGetGeometryReply = XcbGeometryReply* (*)(xcb_connection_t*, XcbCookie, void**);
using XcbConfigureWindow = XcbCookie (*)(xcb_connection_t*, std::uint32_t, std::uint16_t,
                                         const void*);
using XcbFlush = int (*)(xcb_connection_t*);
struct XcbAtomReply {
    std::uint8_t responseType;
    std::uint8_t pad;
    std::uint16_t sequence;
    std::uint32_t length;
    std::uint32_t atom;
};
using XcbInternAtom = XcbCookie (*)(xcb_connection_t*, std::uint8_t, std::uint16_t, const char*);
using XcbInternAtomReply = XcbAtomReply* (*)(xcb_connection_t*, XcbCookie, void**);
using XcbChangeProperty = XcbCookie (*)(xcb_connection_t*, std::uint8_t, std::uint32_t,
                                        std::uint32_t, std::uint32_t, std::uint8_t, std::uint32_t,
                                        const void*);

struct Xcb {
    xcb_connection_t* connection = nullptr;
    XcbGetGeometry getGeometry = nullptr;
    XcbGetGeometryReply getGeometryReply = nullptr;
    XcbConfigureWindow configureWindow = nullptr;
    XcbFlush flush = nullptr;
    XcbInternAtom internAtom = nullptr;
    XcbInternAtomReply internAtomReply = nullptr;
    XcbChangeProperty changeProperty = nullptr;
};

// The program's X connection and the functions, or all null off X11.
Xcb XcbFor(const QWidget* window) {
    Xcb xcb;
    if (!window || !window->windowHandle() ||
        QGuiApplication::platformName() != QLatin1String("xcb"))
        return xcb;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    void* lib = OpenXcbLibrary(XcbLoad::OnlyIfLoaded);
    if (!x11 || !lib) {
        CloseXcbLibrary(lib);
        return xcb;
    }
    xcb.getGeometry = XcbFunction<XcbGetGeometry>(lib, "xcb_get_geometry");
    xcb.getGeometryReply = XcbFunction<XcbGetGeometryReply>(lib, "xcb_get_geometry_reply");
    xcb.configureWindow = XcbFunction<XcbConfigureWindow>(lib, "xcb_configure_window");
    xcb.flush = XcbFunction<XcbFlush>(lib, "xcb_flush");
    xcb.internAtom = XcbFunction<XcbInternAtom>(lib, "xcb_intern_atom");
    xcb.internAtomReply = XcbFunction<XcbInternAtomReply>(lib, "xcb_intern_atom_reply");
    xcb.changeProperty = XcbFunction<XcbChangeProperty>(lib, "xcb_change_property");
    // The library stays loaded for as long as the plugin does.
    CloseXcbLibrary(lib);
    if (xcb.getGeometry && xcb.getGeometryReply && xcb.configureWindow && xcb.flush &&
        xcb.internAtom && xcb.internAtomReply && xcb.changeProperty)
        xcb.connection = x11->connection();
    return xcb;
}
#endif

// How long a window brought to the front on Wayland has to become active
// before it is mapped afresh.
constexpr int RemapAfterMilliseconds = 400;

} // namespace

bool OnWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

QSize ServerWindowSize(const QWidget* window) {
#if QT_CONFIG(xcb)
    const Xcb xcb = XcbFor(window);
    if (!xcb.connection)
        return {};
    XcbGeometryReply* reply = xcb.getGeometryReply(
        xcb.connection,
        xcb.getGeometry(xcb.connection, static_cast<std::uint32_t>(window->winId())), nullptr);
    if (!reply)
        return {};
    const QSize size(reply->width, reply->height);
    std::free(reply);
    return size;
#else
    Q_UNUSED(window);
    return {};
#endif
}

bool RequestServerWindowSize(const QWidget* window, QSize size) {
#if QT_CONFIG(xcb)
    const Xcb xcb = XcbFor(window);
    if (!xcb.connection || size.isEmpty())
        return false;
    constexpr std::uint16_t widthAndHeight = 4 | 8; // XCB_CONFIG_WINDOW_WIDTH | _HEIGHT
    const std::uint32_t values[] = {static_cast<std::uint32_t>(size.width()),
                                    static_cast<std::uint32_t>(size.height())};
    xcb.configureWindow(xcb.connection, static_cast<std::uint32_t>(window->winId()), widthAndHeight,
                        values);
    xcb.flush(xcb.connection);
    return true;
#else
    Q_UNUSED(window);
    Q_UNUSED(size);
    return false;
#endif
}

void MarkFixedToolWindow(const QWidget* window) {
#if QT_CONFIG(xcb)
    const Xcb xcb = XcbFor(window);
    if (!xcb.connection)
        return;
    static const char name[] = "_MOTIF_WM_HINTS";
    XcbAtomReply* atom = xcb.internAtomReply(
        xcb.connection, xcb.internAtom(xcb.connection, 0, sizeof name - 1, name), nullptr);
    if (!atom)
        return;
    // Qt's hints always carry the resize function and the resize handles;
    // these say only move and close, with a border, a title and its menu.
    constexpr std::uint32_t functionsAndDecorations = 1 | 2;
    constexpr std::uint32_t moveAndClose = 0x04 | 0x20;
    constexpr std::uint32_t borderTitleMenu = 0x02 | 0x08 | 0x10;
    const std::uint32_t hints[5] = {functionsAndDecorations, moveAndClose, borderTitleMenu, 0, 0};
    constexpr std::uint8_t replace = 0;
    xcb.changeProperty(xcb.connection, replace, static_cast<std::uint32_t>(window->winId()),
                       atom->atom, atom->atom, 32, 5, hints);
    std::free(atom);
    xcb.flush(xcb.connection);
#else
    Q_UNUSED(window);
#endif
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

namespace {
// Whether `owner` waits on another window: disabled for it (About) or
// blocked by a modal box.
bool Waiting(const QWidget* owner) {
    return owner && (!owner->isEnabled() || QApplication::activeModalWidget() != nullptr);
}
} // namespace

void RaiseOwnedWindows(QWidget* owner) {
    if (!Waiting(owner))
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
    // Only where the compositor draws the title bars: elsewhere every
    // minimise comes through Qt's decoration, and the program sees it. The
    // owner tells which: Qt decorates it (it has a frame) unless the
    // compositor does; the owned window may be frameless, with a title bar
    // of its own and no minimise.
    if (ProgramPlacesWindows() || !last->windowHandle() || !owner->windowHandle() ||
        !owner->windowHandle()->frameMargins().isNull())
        return;
    // On Wayland such a compositor may have minimised the window without
    // telling the program, and then neither raising nor activating brings it back.
    // A window that has not become active shortly after is mapped afresh,
    // which shows it normal and in front.
    QPointer<QWidget> window = last;
    QPointer<QWidget> waiting = owner;
    QTimer::singleShot(RemapAfterMilliseconds, window, [window, waiting] {
        if (!window || !Waiting(waiting) || !window->isVisible() || window->isActiveWindow())
            return;
        window->hide();
        window->show();
        window->raise();
        window->activateWindow();
    });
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
