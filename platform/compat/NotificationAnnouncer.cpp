/*
 * Speaks a message by giving an undrawn child object of the window a new accessible name and
 * reporting that object as shown. The first message creates the object, which registers its own
 * accessible interface; later ones find it among the window's children and reuse it. The interface
 * reaches the window through the object's parent.
 */
#include "NotificationAnnouncer.h"

#include <QAccessible>
#include <QPointer>
#include <QWidget>

namespace platform {

namespace {

// An accessible object that no control draws, which appears each time it
// has something to say.
class Announcer : public QObject {
public:
    explicit Announcer(QWidget* window);
    void Say(const QString& text);
    QString text;
};

class NotificationInterface : public QAccessibleInterface {
public:
    explicit NotificationInterface(Announcer* announcer) : announcer_(announcer) {}
    // False once the announcer is destroyed, when the QPointer reads null, or while it has no
    // parent to belong to.
    bool isValid() const override { return announcer_ && announcer_->parent(); }
    QObject* object() const override { return announcer_; }
    QWindow* window() const override {
        const QWidget* w = windowWidget();
        return w ? w->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(windowWidget());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name && announcer_ ? announcer_->text : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return QRect(); }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.invisible = false;
        return state;
    }

private:
    QWidget* windowWidget() const {
        return announcer_ ? qobject_cast<QWidget*>(announcer_->parent()) : nullptr;
    }
    QPointer<Announcer> announcer_;
};

Announcer::Announcer(QWidget* window) : QObject(window) {
    // Owned by Qt's accessibility cache, which deletes it with this object.
    QAccessible::registerAccessibleInterface(new NotificationInterface(this));
}

void Announcer::Say(const QString& message) {
    // Set before the event goes out, since a screen reader may ask for the name in answer to it.
    text = message;
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

} // namespace

void AnnounceAsNotification(QWidget& window, const QString& message) {
    Announcer* announcer = nullptr;
    for (QObject* child : window.children()) {
        // Announcer has no Q_OBJECT, so qobject_cast could not tell it apart. A child of another
        // type leaves the pointer null, so null after the loop means none was found.
        if ((announcer = dynamic_cast<Announcer*>(child)))
            break;
    }
    if (!announcer)
        announcer = new Announcer(&window);
    announcer->Say(message);
}

} // namespace platform
