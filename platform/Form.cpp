#include "Form.h"

#include "Application.h"
#include "Desktop.h"
#include "Fonts.h"
#include "Scaling.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QScreen>
#include <algorithm>

namespace platform {

namespace {

void MakeTextBlack(QWidget* w) {
    QPalette palette = w->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, Qt::black);
        palette.setColor(group, QPalette::Text, Qt::black);
        palette.setColor(group, QPalette::ButtonText, Qt::black);
    }
    w->setPalette(palette);
}

Qt::Alignment ToQt(Alignment a) {
    switch (a) {
    case Alignment::Center:
        return Qt::AlignHCenter | Qt::AlignTop;
    case Alignment::Right:
        return Qt::AlignRight | Qt::AlignTop;
    case Alignment::Left:
        break;
    }
    return Qt::AlignLeft | Qt::AlignTop;
}

Qt::WindowFlags FlagsFor(const FormLayout& layout) {
    if (layout.border == BorderStyle::ToolWindow) {
        return Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    }
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (layout.borderIcons.systemMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (layout.borderIcons.minimize)
        flags |= Qt::WindowMinimizeButtonHint;
    // A fixed-size window that still offers maximise: the window manager may
    // grey it out, but the hint stays what the design asks for.
    if (layout.borderIcons.maximize)
        flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}

const char* EventName(ControlEvent e) {
    switch (e) {
    case ControlEvent::Change:
        return "change";
    case ControlEvent::Click:
        return "click";
    case ControlEvent::Enter:
        return "enter";
    case ControlEvent::Exit:
        return "exit";
    }
    return "?";
}

} // namespace

TForm::TForm(QWidget* parent) : QWidget(parent) {}

TForm::~TForm() {
    // The handlers belong to the derived form, which is gone by now; Qt may
    // still move the focus while it destroys the controls.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (auto* sink = dynamic_cast<EventSlots*>(child))
            sink->UnbindAll();
    }
}

void TForm::Load(const FormLayout& layout, const HandlerTable& handlers) {
    std::map<std::string, Handler> table(handlers.begin(), handlers.end());

    setObjectName(QString::fromStdString(layout.name));
    setWindowTitle(QString::fromStdString(layout.caption));
    setWindowFlags(FlagsFor(layout));

    lineHeight_ = layout.designLineHeight;
    built_ = layout;
    double pictureRatio = 1.0;
    if (layout.scaled) {
        const QScreen* s = screen();
        const double ppi = s ? s->logicalDotsPerInch() : layout.designPpi;
        FontSpec scaledFont = layout.font;
        scaledFont.pixelSize = ScaledFontSize(layout.font.pixelSize, ppi, layout.designPpi);
        const double scaledHeight = QFontMetricsF(MakeFont(scaledFont)).height();
        const double designHeight = QFontMetricsF(MakeFont(layout.font)).height();
        lineHeight_ = EffectiveLineHeight(scaledHeight, designHeight, layout.designLineHeight);
        built_ = ScaleLayout(layout, lineHeight_);
    } else if (const QScreen* s = screen(); s && s->devicePixelRatio() != 1.0) {
        // Not rescaled: the layout is in device pixels. Qt multiplies every
        // logical size by the screen's device pixel ratio, so divide by it.
        pictureRatio = s->devicePixelRatio();
        built_ = ScaleLayoutBy(layout, 1000, DevicePixelsPerMille(pictureRatio));
    }

    setFont(MakeFont(built_.font));
    setFixedSize(built_.clientSize.width, built_.clientSize.height);
    const ScopedApplicationFont buildingFont(font());

    std::map<std::string, TEdit*> edits;
    std::vector<std::pair<int, QWidget*>> focusable;

    for (ControlSpec& control : built_.controls) {
        QWidget* widget = nullptr;
        EventSlots* sink = nullptr;
        const QRect bounds(control.bounds.left, control.bounds.top, control.bounds.width,
                           control.bounds.height);
        switch (control.kind) {
        case ControlKind::Edit: {
            auto* edit = new TEdit(this);
            edit->setFont(MakeFont(control.font));
            edit->setText(QString::fromStdString(control.caption));
            edit->setCursorPosition(0);
            // An edit box keeps the height its font gives it.
            const int height = edit->sizeHint().height();
            edit->setGeometry(bounds.left(), bounds.top(), bounds.width(), height);
            control.bounds.height = height;
            edits[control.name] = edit;
            widget = edit;
            sink = edit;
            break;
        }
        case ControlKind::Label: {
            auto* label = new TLabel(this);
            label->setFont(MakeFont(control.font));
            label->setAlignment(ToQt(control.alignment));
            label->setWordWrap(control.wordWrap);
            label->SetTransparent(control.transparent);
            label->setGeometry(bounds);
            label->SetCaption(control.caption);
            label->SetAutoSize(control.autoSize);
            widget = label;
            sink = label;
            break;
        }
        case ControlKind::Button: {
            auto* button = new TButton(this);
            button->setFont(MakeFont(control.font));
            button->SetCaption(control.caption);
            button->setGeometry(bounds);
            if (control.defaultButton) {
                button->setDefault(true); // paints the default frame
                defaultButton_ = button;
            }
            widget = button;
            sink = button;
            break;
        }
        case ControlKind::Image: {
            auto* image = new TImage(this);
            image->setGeometry(bounds);
            if (!control.picture.empty())
                image->SetPictureSource(control.picture, pictureRatio);
            widget = image;
            break;
        }
        }
        widget->setObjectName(QString::fromStdString(control.name));
        MakeTextBlack(widget);
        if (control.tabOrder >= 0) {
            widget->setFocusPolicy(Qt::StrongFocus);
            focusable.emplace_back(control.tabOrder, widget);
        } else if (control.kind == ControlKind::Button) {
            widget->setFocusPolicy(Qt::ClickFocus);
        } else if (control.kind != ControlKind::Edit) {
            widget->setFocusPolicy(Qt::NoFocus);
        } else {
            widget->setFocusPolicy(Qt::ClickFocus);
        }

        for (const EventBinding& binding : control.events) {
            auto it = table.find(binding.handler);
            if (it == table.end())
                throw std::logic_error("control '" + control.name +
                                       "' is bound to unknown handler '" + binding.handler + "'");
            if (!sink)
                throw std::logic_error("control '" + control.name + "' has no events");
            const bool editOnly = binding.event == ControlEvent::Change ||
                                  binding.event == ControlEvent::Enter ||
                                  binding.event == ControlEvent::Exit;
            if (editOnly && control.kind != ControlKind::Edit)
                throw std::logic_error(std::string("control '") + control.name + "' has no " +
                                       EventName(binding.event) + " event");
            sink->Bind(binding.event, it->second);
        }
    }

    // Labels name the edit boxes they caption, for screen readers. Result
    // labels that caption nothing keep no name of their own, so their text
    // is what a screen reader reads.
    for (const ControlSpec& control : built_.controls) {
        if (control.kind != ControlKind::Label || control.describes.empty())
            continue;
        auto it = edits.find(control.describes);
        if (it == edits.end())
            throw std::logic_error("label '" + control.name + "' describes unknown edit box '" +
                                   control.describes + "'");
        it->second->setAccessibleName(QString::fromStdString(control.caption));
    }

    std::stable_sort(focusable.begin(), focusable.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    tabOrder_.clear();
    for (const auto& entry : focusable)
        tabOrder_.push_back(entry.second);
    for (std::size_t i = 1; i < tabOrder_.size(); ++i)
        QWidget::setTabOrder(tabOrder_[i - 1], tabOrder_[i]);
}

QWidget* TForm::FirstInTabOrder() const {
    for (QWidget* w : tabOrder_) {
        if (w->isVisible() && w->isEnabled())
            return w;
    }
    return nullptr;
}

void TForm::RunFirstActivation() {
    firstActivationDone_ = true;
    QWidget* first = FirstInTabOrder();
    if (!first)
        return;
    if (focusWidget() != first) {
        SilentFocus silent;
        first->setFocus(Qt::ActiveWindowFocusReason);
    }
    if (auto* edit = qobject_cast<TEdit*>(first))
        edit->EnterAtFirstActivation();
}

bool TForm::event(QEvent* e) {
    const bool result = QWidget::event(e);
    if (e->type() == QEvent::WindowActivate && !firstActivationDone_ && isVisible() &&
        !(windowState() & Qt::WindowMinimized)) {
        RunFirstActivation();
    }
    return result;
}

void TForm::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange &&
        (static_cast<QWindowStateChangeEvent*>(e)->oldState() & Qt::WindowMinimized) &&
        !(windowState() & Qt::WindowMinimized))
        RestoreOwnedWindows(this);
    if (e->type() == QEvent::WindowStateChange && !(windowState() & Qt::WindowMinimized)) {
        // A window shown minimised without activation is activated for the
        // first time when it is restored.
        setAttribute(Qt::WA_ShowWithoutActivating, false);
        if (!centred_ && built_.centerOnFirstShow && isVisible() &&
            !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
            centred_ = true;
            CentreOnScreen();
        }
        if (!firstActivationDone_ && isVisible() && isActiveWindow())
            RunFirstActivation();
    }
}

void TForm::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        e->accept();
        // Keypad Enter carries KeypadModifier; only these three are real.
        if (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
            return;
        if (auto* focused = qobject_cast<TButton*>(focusWidget())) {
            if (focused->isEnabled())
                focused->Click();
            return;
        }
        if (defaultButton_ && defaultButton_->isVisible() && defaultButton_->isEnabled())
            defaultButton_->Click();
        return;
    }
    if (key == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TForm::closeEvent(QCloseEvent* e) {
    bool allow = false;
    InvokeHandler([&] { allow = CloseQuery(); });
    if (!allow) {
        e->ignore();
        return;
    }
    e->accept();
    // Closing the main form ends the program, whatever other windows show.
    TApplication* app = TApplication::Current();
    if (app && app->MainForm() == this)
        QCoreApplication::exit(0);
}

void TForm::setVisible(bool visible) {
    // A window first shown minimised or maximised is centred when it is
    // first restored to its normal state.
    const bool normal =
        !(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    if (visible && !centred_ && normal && built_.centerOnFirstShow) {
        centred_ = true;
        CentreOnScreen();
    }
    if (visible)
        PrepareOwnedWindow();
    QWidget::setVisible(visible);
}

void TForm::CentreOnScreen() {
    const QScreen* s = screen();
    if (!s || !ProgramPlacesWindows())
        return;
    // The client area goes to the middle; the window manager's frame, not
    // known before the window is mapped, is added around it.
    const QRect area = s->availableGeometry();
    setGeometry(area.left() + (area.width() - width()) / 2,
                area.top() + (area.height() - height()) / 2, width(), height());
}

void TForm::SetEnabled(bool enabled) {
    SilentFocus silent;
    if (!enabled) {
        if (isEnabled()) {
            QWidget* focused = focusWidget();
            focusBeforeDisable_ = focused;
            savedSelection_ = {};
            if (auto* edit = qobject_cast<QLineEdit*>(focused)) {
                savedSelection_.valid = true;
                savedSelection_.start = edit->selectionStart();
                savedSelection_.length = edit->selectionLength();
                savedSelection_.cursor = edit->cursorPosition();
            }
        }
        setEnabled(false);
        return;
    }
    setEnabled(true);
    QWidget* focused = focusBeforeDisable_;
    focusBeforeDisable_ = nullptr;
    if (!focused || focused->window() != this || !focused->isEnabled())
        return;
    focused->setFocus(Qt::ActiveWindowFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(focused); edit && savedSelection_.valid) {
        if (savedSelection_.start >= 0 && savedSelection_.length > 0) {
            // Keep the caret at the end of the selection it was on.
            if (savedSelection_.cursor == savedSelection_.start)
                edit->setSelection(savedSelection_.start + savedSelection_.length,
                                   -savedSelection_.length);
            else
                edit->setSelection(savedSelection_.start, savedSelection_.length);
        } else {
            edit->setCursorPosition(savedSelection_.cursor);
        }
    }
    savedSelection_ = {};
}

void TForm::SetOwner(QWidget* owner) {
    owner_ = owner;
}

void TForm::PrepareOwnedWindow() {
    if (!owner_ || isVisible())
        return;
    SetTransientOwner(this, owner_);
    OnMinimizedAlone(this, [this] { MinimizedAlone(); });
}

void TForm::BringToFront() {
    show();
    raise();
    activateWindow();
}

} // namespace platform
