#include "Accessibility.h"

#include "Controls.h"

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

// An edit box, as Qt's own line-edit interface shows it, except for its text
// attributes. Qt 6.4 reports an empty attribute run at every offset, and
// Orca, which reads a box's value run by run, then stops at the start of the
// last run and drops the last character ("69." for "69.9"). A box has one
// font and colour throughout, so it answers with one run over the whole
// text; the offsets are the text's own, so a reader still finds each
// character where it is drawn. The boxes are plain text: no password mode,
// validator or placeholder.
class EditInterface : public QAccessibleWidget,
                      public QAccessibleTextInterface,
                      public QAccessibleEditableTextInterface {
public:
    explicit EditInterface(TEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {
        addControllingSignal(QStringLiteral("textChanged(const QString&)"));
        addControllingSignal(QStringLiteral("returnPressed()"));
    }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (t == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override {
        QString str = t == QAccessible::Value ? edit()->text() : QString();
        if (str.isEmpty())
            str = QAccessibleWidget::text(t);
        return str;
    }

    void setText(QAccessible::Text t, const QString& text) override {
        if (t != QAccessible::Value) {
            QAccessibleWidget::setText(t, text);
            return;
        }
        edit()->setText(text);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        if (edit()->isReadOnly())
            state.readOnly = true;
        state.selectableText = true;
        return state;
    }

    // QAccessibleTextInterface
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        const int count = characterCount();
        if (offset < 0 || offset > count) {
            *startOffset = *endOffset = -1;
            return QString();
        }
        *startOffset = 0;
        *endOffset = count;
        return QString();
    }
    int cursorPosition() const override { return edit()->cursorPosition(); }
    void setCursorPosition(int position) override { edit()->setCursorPosition(position); }
    int characterCount() const override { return int(edit()->text().size()); }
    QString text(int startOffset, int endOffset) const override {
        if (startOffset > endOffset)
            return QString();
        return edit()->text().mid(startOffset, endOffset - startOffset);
    }
    // The character's box on the screen. Across: where it is drawn, the
    // caret's place moved by the width of the text between the caret and
    // the character, so a box scrolled to show its start or its end answers
    // for what it shows. Down: from the top of the box, one line of the font
    // high, as Qt's own interface has it; Orca's flat review puts a box on
    // its label's line only when their middles are within a few pixels,
    // which the label (top-aligned with the box) and the text drawn at the
    // box's middle are not.
    QRect characterRect(int offset) const override {
        const QString ch = text(offset, offset + 1);
        if (ch.isEmpty())
            return QRect();
        const QString shown = text(0, characterCount());
        const QFontMetrics fm(edit()->font());
        const QRect caret = edit()->CaretRect();
        const int caretX = caret.left() + caret.width() / 2;
        const int x = caretX + fm.horizontalAdvance(shown.left(offset)) -
                      fm.horizontalAdvance(shown.left(edit()->cursorPosition()));
        QRect r(x, edit()->textMargins().top(), fm.horizontalAdvance(ch), fm.height());
        r.moveTo(edit()->mapToGlobal(r.topLeft()));
        return r;
    }
    int offsetAtPoint(const QPoint& point) const override {
        return edit()->cursorPositionAt(edit()->mapFromGlobal(point));
    }
    int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0)
            return;
        *startOffset = edit()->selectionStart();
        *endOffset = *startOffset + int(edit()->selectedText().size());
    }
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0)
            edit()->deselect();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex == 0)
            edit()->setSelection(startOffset, endOffset - startOffset);
    }
    // -2 asks for the offset at the caret.
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int* startOffset, int* endOffset) const override {
        return QAccessibleTextInterface::textBeforeOffset(AtCaret(offset), boundaryType,
                                                          startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int* startOffset, int* endOffset) const override {
        return QAccessibleTextInterface::textAfterOffset(AtCaret(offset), boundaryType, startOffset,
                                                         endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override {
        return QAccessibleTextInterface::textAtOffset(AtCaret(offset), boundaryType, startOffset,
                                                      endOffset);
    }
    void scrollToSubstring(int startIndex, int endIndex) override {
        edit()->setCursorPosition(endIndex);
        edit()->setCursorPosition(startIndex);
    }

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override {
        edit()->setText(edit()->text().remove(startOffset, endOffset - startOffset));
    }
    void insertText(int offset, const QString& text) override {
        edit()->setText(edit()->text().insert(offset, text));
    }
    void replaceText(int startOffset, int endOffset, const QString& text) override {
        edit()->setText(edit()->text().replace(startOffset, endOffset - startOffset, text));
    }

private:
    TEdit* edit() const { return static_cast<TEdit*>(widget()); }
    int AtCaret(int offset) const { return offset == -2 ? cursorPosition() : offset; }
};

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
// Before Qt 6.8 there is no announcement event. What is said is shown to
// screen readers as a notification of the window: an accessible object that
// no control draws, which appears each time it has something to say.
class Announcer : public QObject {
public:
    explicit Announcer(QWidget* window);
    void Say(const QString& text);
    QString text;
};

class NotificationInterface : public QAccessibleInterface {
public:
    explicit NotificationInterface(Announcer* announcer) : announcer_(announcer) {}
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
    text = message;
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}
#endif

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
        return new EditInterface(static_cast<TEdit*>(object));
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
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Readers follow the focus: the announcement comes from the control that
    // has it (the box where Enter was pressed, or the button clicked).
    QWidget* source = window.focusWidget();
    if (!source)
        source = &window;
    QAccessibleAnnouncementEvent event(source, message);
    event.setPoliteness(QAccessible::AnnouncementPoliteness::Polite);
    QAccessible::updateAccessibility(&event);
#else
    Announcer* announcer = nullptr;
    for (QObject* child : window.children()) {
        if ((announcer = dynamic_cast<Announcer*>(child)))
            break;
    }
    if (!announcer)
        announcer = new Announcer(&window);
    announcer->Say(message);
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
