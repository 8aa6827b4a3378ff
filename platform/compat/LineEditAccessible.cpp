#include "LineEditAccessible.h"

#include "platform/Controls.h"

#include <QAccessibleWidget>
#include <QFontMetrics>

namespace platform {

namespace {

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

} // namespace

QAccessibleInterface* MakeLineEditAccessible(TEdit* edit) {
    return new EditInterface(edit);
}

} // namespace platform
