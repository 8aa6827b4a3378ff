#include "DecorationRepaint.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace platform {

namespace {

class DecorationRepaint final : public QObject {
public:
    explicit DecorationRepaint(QApplication& app) : QObject(&app) { app.installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::WindowActivate && event->type() != QEvent::WindowDeactivate)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !widget->isWindow())
            return false;
        // After the expose that comes with the change, from the event loop
        // (not at all once the window is gone).
        QTimer::singleShot(0, widget, [window = widget] {
            QWindow* handle = window->windowHandle();
            // Only Qt's own decoration puts a frame round the window; a
            // compositor's and a window's own title bar leave none.
            if (!handle || !window->isVisible() || handle->frameMargins().isNull())
                return;
            handle->setTitle(handle->title());
            window->repaint();
        });
        return false;
    }
};

} // namespace

void RepaintDecorationsOnActivation(QApplication& app) {
    new DecorationRepaint(app);
}

} // namespace platform
