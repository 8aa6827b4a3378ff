#include "Accessibility.h"

#include "Controls.h"
#include "compat/LineEditAccessible.h"
#include "compat/NotificationAnnouncer.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleOption>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace platform {

namespace {

// A form: a frame or a dialog, by its border, named by its title. The role
// is read when asked, so an interface a screen reader obtained before the
// layout was loaded still tells the truth.
class FormInterface : public QAccessibleWidget {
public:
    explicit FormInterface(QWidget* form) : QAccessibleWidget(form, QAccessible::Window) {}
    QAccessible::Role role() const override {
        // Looked up each time: while the form is being destroyed, it is no
        // longer an AccessibleWindow.
        const auto* window = dynamic_cast<const AccessibleWindow*>(object());
        return window ? WindowRole(window->WindowBorder()) : QAccessible::Window;
    }
};

// A message box as a dialog titled as the user sees it. Qt's own interface
// makes it an alert; its texts are kept: the name is the title (the message
// when there is no title), the value the message, the help the informative
// text. The message is the one its label is named by where that label has
// a name: the message as it stands, where the box shows it with marks that
// set the user's text apart (see QtMessageBoxes).
class MessageBoxInterface : public QAccessibleWidget {
public:
    explicit MessageBoxInterface(QMessageBox* box) : QAccessibleWidget(box, QAccessible::Dialog) {}
    QString text(QAccessible::Text t) const override {
        const auto* box = static_cast<const QMessageBox*>(widget());
        switch (t) {
        case QAccessible::Name: {
            const QString name = QAccessibleWidget::text(t);
            return name.isEmpty() ? box->text() : name;
        }
        case QAccessible::Value: {
            const auto* label = box->findChild<const QLabel*>(QStringLiteral("qt_msgbox_label"));
            return label && !label->accessibleName().isEmpty() ? label->accessibleName()
                                                               : box->text();
        }
        case QAccessible::Help:
            return box->informativeText();
        default:
            return QAccessibleWidget::text(t);
        }
    }
};

// A picture: an image from the start, not a text label until its picture is
// loaded at first show (which is when Qt's label interface would change its
// role).
class ImageInterface : public QAccessibleWidget, public QAccessibleImageInterface {
public:
    explicit ImageInterface(TImage* image) : QAccessibleWidget(image, QAccessible::Graphic) {}
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ImageInterface)
            return static_cast<QAccessibleImageInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString imageDescription() const override { return widget()->accessibleDescription(); }
    QSize imageSize() const override {
        const QPixmap pixmap = static_cast<const TImage*>(widget())->pixmap();
        return pixmap.isNull() ? QSize() : pixmap.deviceIndependentSize().toSize();
    }
    // Drawn from the top left of the control.
    QPoint imagePosition() const override { return rect().topLeft(); }
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    // Asked once per class of the object's class chain, most derived first:
    // a window answers at its own class, a control at the class this layer
    // knows.
    if (dynamic_cast<const AccessibleWindow*>(object))
        return new FormInterface(static_cast<QWidget*>(object));
    if (className == QLatin1String(TImage::staticMetaObject.className()))
        return new ImageInterface(static_cast<TImage*>(object));
    if (className == QLatin1String(TEdit::staticMetaObject.className()))
        return MakeLineEditAccessible(static_cast<TEdit*>(object));
    if (className == QLatin1String(QMessageBox::staticMetaObject.className()))
        return new MessageBoxInterface(static_cast<QMessageBox*>(object));
    return nullptr;
}

// The application's style, with a dotted rectangle inside every focused push
// button, drawn over the button in its text colour, one screen pixel wide
// (two on a screen at twice the density, as everything else there).
// Fusion draws no focus rectangle of its own (it marks a button it reached
// by Tab with a highlighted frame, which the default button has anyway).
class FocusMarkingStyle : public QProxyStyle {
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        QProxyStyle::drawControl(element, option, painter, widget);
        if (element != CE_PushButton || !(option->state & State_HasFocus))
            return;
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (!button)
            return;
        const QRect frame = subElementRect(SE_PushButtonFocusRect, button, widget);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        QPen pen(option->palette.color(QPalette::ButtonText), std::max(1.0, std::floor(ratio)),
                 Qt::DotLine);
        pen.setCosmetic(true); // the width is in device pixels
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(frame.adjusted(2, 2, -3, -3));
        painter->restore();
    }
};

} // namespace

QAccessible::Role WindowRole(BorderStyle border) {
    switch (border) {
    case BorderStyle::ToolWindow:
        return QAccessible::Dialog;
    case BorderStyle::Single:
        break;
    }
    return QAccessible::Window;
}

void InstallAccessibility() {
    // Qt asks the factories installed last first, so these come before the
    // interfaces Qt Widgets installs for its own classes.
    QAccessible::installFactory(&Factory);
    // No base style given: the proxy takes the one Qt would have used
    // (the desktop's, or -style / QT_STYLE_OVERRIDE), when first drawn.
    QApplication::setStyle(new FocusMarkingStyle);
}

void Announce(QWidget& window, const std::string& text) {
    if (text.empty())
        return;
    const QString message = QString::fromStdString(text);
    // Qt sends nothing while no screen reader listens.
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    AnnounceAsNotification(window, message);
#else
    // Readers follow the focus: the announcement comes from the control that
    // has it (the box where Enter was pressed, or the button clicked).
    QWidget* source = window.focusWidget();
    if (!source)
        source = &window;
    QAccessibleAnnouncementEvent event(source, message);
    event.setPoliteness(QAccessible::AnnouncementPoliteness::Polite);
    QAccessible::updateAccessibility(&event);
#endif
}

void ApplyAccessibility(QWidget& window, const std::vector<ControlSpec>& controls) {
    auto find = [&window](const std::string& name) {
        return window.findChild<QWidget*>(QString::fromStdString(name), Qt::FindDirectChildrenOnly);
    };
    for (const ControlSpec& control : controls) {
        QWidget* widget = find(control.name);
        if (!widget)
            continue;
        if (!control.accessibleName.empty())
            widget->setAccessibleName(QString::fromStdString(control.accessibleName));
        if (!control.description.empty())
            widget->setAccessibleDescription(QString::fromStdString(control.description));
    }
    for (const ControlSpec& control : controls) {
        if (control.kind != ControlKind::Label || control.describes.empty())
            continue;
        auto* label = qobject_cast<QLabel*>(find(control.name));
        QWidget* target = find(control.describes);
        if (!label || !target)
            throw std::logic_error("label '" + control.name + "' describes unknown control '" +
                                   control.describes + "'");
        label->setBuddy(target);
        // A label showing a result keeps its text as its name: a name of
        // its own would hide the text from screen readers.
        if (qobject_cast<QLineEdit*>(target) && target->accessibleName().isEmpty())
            target->setAccessibleName(label->text());
    }
}

} // namespace platform
