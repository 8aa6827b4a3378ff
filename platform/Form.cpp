#include "Form.h"

#include "Accessibility.h"
#include "Fonts.h"
#include "Scaling.h"
#include "TitleBar.h"
#include "desktop/Desktop.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <optional>

namespace platform {

namespace {

Qt::Alignment ToQt(Alignment a) {
    switch (a) {
    case Alignment::Centre:
        return Qt::AlignHCenter | Qt::AlignTop;
    case Alignment::Right:
        return Qt::AlignRight | Qt::AlignTop;
    case Alignment::Left:
        break;
    }
    return Qt::AlignLeft | Qt::AlignTop;
}

// Where the desktop decorates no tool window with only a close button that
// works, a tool window draws its own title bar (see OwnTitleBar and
// Desktop::ToolWindowDrawsOwnTitleBar).
bool HasOwnTitleBar(const FormLayout& layout) {
    return layout.border == BorderStyle::ToolWindow &&
           Desktop::Current().ToolWindowDrawsOwnTitleBar();
}

Qt::WindowFlags FlagsFor(const FormLayout& layout) {
    if (layout.border == BorderStyle::ToolWindow) {
        // Frameless: Qt creates no decoration and asks the desktop for
        // none. Qt drops the frameless hint from flags that ask for a title
        // or buttons.
        if (HasOwnTitleBar(layout))
            return Qt::Tool | Qt::FramelessWindowHint;
        return Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    }
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (layout.borderIcons.systemMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (layout.borderIcons.minimise)
        flags |= Qt::WindowMinimizeButtonHint;
    // Maximise works although the border does not resize (see
    // ApplySizeConstraints).
    if (layout.borderIcons.maximise)
        flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}

// The font the controls are set in: the first control's that has one, else
// the window's.
FontSpec BuildingFont(const FormLayout& layout) {
    for (const ControlSpec& control : layout.controls) {
        if (control.font.pixelSize > 0)
            return control.font;
    }
    return layout.font;
}

} // namespace

TForm::TForm(QWidget* parent) : QWidget(parent) {}

TForm::~TForm() {
    // The handlers belong to the derived form, which is gone by now; Qt may
    // still move the focus while it destroys the controls.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        disconnect(child, nullptr, this, nullptr);
}

std::map<std::string, QWidget*, std::less<>> TForm::Build(const FormLayout& layout) {
    std::map<std::string, QWidget*, std::less<>> built;
    setObjectName(QString::fromStdString(layout.name));
    setWindowTitle(QString::fromStdString(layout.caption));
    setWindowFlags(FlagsFor(layout));
    ScaleForScreen(layout);
    if (HasOwnTitleBar(layout))
        frame_ = OwnTitleBar::Margins();
    ApplySizeConstraints();

    // The controls are built in their own font, so that no other font is
    // loaded while they are: an edit box lays its text out while it is
    // constructed, first in the application's font and then in its window's,
    // before it has a font of its own (see ScopedApplicationFont). The window
    // gets its own font once they all have theirs, which they keep.
    const QFont buildingFont = MakeFont(BuildingFont(built_));
    std::optional<ScopedApplicationFont> applicationFont(std::in_place, buildingFont);
    setFont(buildingFont);

    std::vector<std::pair<int, QWidget*>> focusable;
    for (ControlSpec& control : built_.controls) {
        QWidget* widget = CreateControl(control);
        widget->setObjectName(QString::fromStdString(control.name));
        // Text keeps the palette's colour for its role (window text for a
        // label, text for an edit box, button text for a button), as the
        // background does: black on a light theme, readable on a dark one.
        ApplyFocusPolicy(*widget, control);
        if (control.tabOrder >= 0)
            focusable.emplace_back(control.tabOrder, widget);
        built.emplace(control.name, widget);
    }

    applicationFont.reset();
    setFont(MakeFont(built_.font));
    if (HasOwnTitleBar(layout))
        new OwnTitleBar(this);

    // Names, descriptions and labels' connections, for screen readers.
    ApplyAccessibility(*this, built_.controls);
    ApplyTabOrder(std::move(focusable));
    return built;
}

void TForm::ScaleForScreen(const FormLayout& layout) {
    lineHeight_ = layout.designLineHeight;
    built_ = layout;
    if (!layout.scaled) {
        built_ = DesignPixelLayout(layout);
        return;
    }
    const QScreen* s = screen();
    const double ppi = s ? s->logicalDotsPerInch() : layout.designPpi;
    FontSpec scaledFont = layout.font;
    scaledFont.pixelSize = ScaledFontSize(layout.font.pixelSize, ppi, layout.designPpi);
    // The window font's two sizes are measured from the face of the
    // controls' font, at the size the controls get for the line height
    // that the window font's size suggests. That is nearly always the
    // line height measured, so the one font loaded for measuring is the
    // font the controls are built in; where it is not, the layout is
    // scaled for the measured height all the same.
    const int expected = std::max(1, MulDivRound(layout.designLineHeight, scaledFont.pixelSize,
                                                 std::max(1, layout.font.pixelSize)));
    FormLayout expectedLayout = ScaleLayout(layout, expected);
    const LineHeightMeter meter(BuildingFont(expectedLayout));
    lineHeight_ = EffectiveLineHeight(meter.Height(scaledFont), meter.Height(layout.font),
                                      layout.designLineHeight);
    built_ = lineHeight_ == expected ? std::move(expectedLayout) : ScaleLayout(layout, lineHeight_);
}

QWidget* TForm::CreateControl(ControlSpec& control) {
    // In the window: inside its own title bar and frame, where it has them.
    const QRect bounds(frame_.left() + control.bounds.left, frame_.top() + control.bounds.top,
                       control.bounds.width, control.bounds.height);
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
        return edit;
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
        return label;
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
        return button;
    }
    case ControlKind::Image:
        break;
    }
    auto* image = new TImage(this);
    image->setGeometry(bounds);
    if (!control.picture.empty()) {
        const Picture picture = PictureFor(control.picture);
        image->SetPictureSource(picture.path, picture.devicePixelRatio);
    }
    return image;
}

void TForm::ApplyFocusPolicy(QWidget& widget, const ControlSpec& control) {
    if (control.tabOrder >= 0)
        widget.setFocusPolicy(Qt::StrongFocus);
    else if (control.kind == ControlKind::Button || control.kind == ControlKind::Edit)
        widget.setFocusPolicy(Qt::ClickFocus);
    else
        widget.setFocusPolicy(Qt::NoFocus);
}

void TForm::ApplyTabOrder(std::vector<std::pair<int, QWidget*>> focusable) {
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
    if (e->type() == QEvent::WindowActivate)
        RaiseOwnedWindows(this); // when it waits on one of them
    if (e->type() == QEvent::WindowActivate && !firstActivationDone_ && isVisible() &&
        !(windowState() & Qt::WindowMinimized)) {
        RunFirstActivation();
    }
    return result;
}

void TForm::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    constexpr Qt::WindowStates filling = Qt::WindowMaximized | Qt::WindowFullScreen;
    if (e->type() == QEvent::WindowStateChange && !MaximisableFixedSize() &&
        (windowState() & filling)) {
        // A window of fixed size is never maximised or full screen: a
        // request for either (a window manager's shortcut or menu, the
        // buttons of Qt's own decoration) is answered by going back to the
        // normal state, when the desktop allows.
        Desktop::Current().LeaveFillingState(*this);
        return;
    }
    if (e->type() == QEvent::WindowStateChange &&
        (static_cast<QWindowStateChangeEvent*>(e)->oldState() & Qt::WindowMinimized) &&
        !(windowState() & Qt::WindowMinimized))
        RestoreOwnedWindows(this);
    if (e->type() == QEvent::WindowStateChange && !(windowState() & Qt::WindowMinimized)) {
        // Restored by a window manager that keeps the maximised size.
        KeepLaidOutSize();
        // A window shown minimised without activation is activated for the
        // first time when it is restored.
        setAttribute(Qt::WA_ShowWithoutActivating, false);
        if (!centred_ && built_.centreOnFirstShow && isVisible() &&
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
                focused->click();
            return;
        }
        if (defaultButton_ && defaultButton_->isVisible() && defaultButton_->isEnabled())
            defaultButton_->click();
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
}

void TForm::setVisible(bool visible) {
    // A window first shown minimised or maximised is centred when it is
    // first restored to its normal state.
    const bool normal =
        !(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    if (visible && !centred_ && normal && built_.centreOnFirstShow) {
        centred_ = true;
        CentreOnScreen();
    }
    if (visible)
        PrepareOwnedWindow();
    const bool tool = visible && built_.border == BorderStyle::ToolWindow;
    if (tool) {
        winId();
        Desktop::Current().MarkFixedToolWindow(*this);
    }
    QWidget::setVisible(visible);
    if (tool) // in case Qt wrote its own as it mapped the window
        Desktop::Current().MarkFixedToolWindow(*this);
    if (visible)
        FollowQtDecoration();
}

void TForm::CentreOnScreen() {
    const QScreen* s = screen();
    if (!s || !Desktop::Current().PlacesWindows())
        return;
    // The client area goes to the middle; the window manager's frame, not
    // known before the window is mapped, is added around it.
    // The laid-out size, not the current one: a window restored from
    // maximised may still have its maximised size when it is told its state.
    const QRect area = s->availableGeometry();
    const QSize size = LaidOutSize();
    const int w = size.width();
    const int h = size.height();
    setGeometry(area.left() + (area.width() - w) / 2, area.top() + (area.height() - h) / 2, w, h);
}

void TForm::SetEnabledKeepingFocus(bool enabled) {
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

void TForm::SetOwner(TForm* owner) {
    owner_ = owner;
}

void TForm::PrepareOwnedWindow() {
    if (!owner_ || isVisible())
        return;
    // A window hidden while minimised (closed from a window list, say)
    // keeps that state: clearing it then makes some of Qt's platforms map
    // the window again, an empty frame. It is cleared here, as the window is
    // about to be mapped anyway, so that it comes back normal.
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    SetTransientOwner(this, owner_);
    OnMinimisedAlone(this, [this] { MinimisedAlone(); });
}

void TForm::BringToFront() {
    show();
    // Minimised meanwhile (About, minimised on its own, takes the main
    // window along, and may come back on its own): restored as well.
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

// --- Windows that keep their design in device pixels -------------------------

FormLayout TForm::DesignPixelLayout(const FormLayout& layout) {
    // Qt multiplies every logical size by the screen's device pixel ratio.
    // The layout is wanted at `factor` device pixels per design pixel, so it
    // is laid out at factor / ratio logical pixels per design pixel. When the
    // ratio is a whole number (Qt's rounding policy, set by QtApplication, makes it
    // one unless the user overrides it), that is exact; a fractional ratio
    // can only be approached to the nearest logical pixel.
    const QScreen* s = screen();
    const double ratio = s ? s->devicePixelRatio() : 1.0;
    const double ppi = s ? s->logicalDotsPerInch() * ratio : 96.0;
    designPixelFactor_ = DesignPixelFactor(ppi / 96.0);
    devicePixelRatio_ = ratio > 0 ? ratio : 1.0;
    const int numerator = designPixelFactor_ * 1000;
    const int denominator = DevicePixelsPerMille(devicePixelRatio_);
    FormLayout out = ScaleLayoutBy(layout, numerator, denominator);
    // Fonts: the size the installed fallback family takes for the design
    // size, then scaled, so that each design pixel of text scales like the
    // rest (the fallback's own rounding would otherwise differ between, say,
    // 11 px doubled by Qt and 22 px drawn at a ratio of 1).
    const auto exact = [&](FontSpec& font, const FontSpec& design) {
        const QString family = InstalledFamily(design.family);
        if (design.pixelSize <= 0 || family.isEmpty())
            return;
        font.family = family.toStdString();
        font.pixelSize =
            std::max(1, MulDivRound(FallbackPixelSize(design.family, family, design.pixelSize),
                                    numerator, denominator));
    };
    exact(out.font, layout.font);
    for (std::size_t i = 0; i < out.controls.size(); ++i)
        exact(out.controls[i].font, layout.controls[i].font);
    return out;
}

TForm::Picture TForm::PictureFor(const std::string& path) const {
    // A picture drawn at twice its size sits beside it under Qt's "@2x"
    // name; it is used wherever a design pixel takes two or more device
    // pixels. The pixmap's ratio makes it cover its design size times the
    // factor in device pixels, unscaled where the factor is that of the
    // picture.
    int pictureScale = 1;
    std::string chosen = path;
    if (designPixelFactor_ >= 2) {
        const std::size_t dot = path.rfind('.');
        const std::string doubled = dot == std::string::npos
                                        ? path + "@2x"
                                        : path.substr(0, dot) + "@2x" + path.substr(dot);
        if (QFile::exists(QString::fromStdString(doubled))) {
            chosen = doubled;
            pictureScale = 2;
        }
    }
    return {chosen, pictureScale * devicePixelRatio_ / designPixelFactor_};
}

// --- Size constraints ---------------------------------------------------------

bool TForm::MaximisableFixedSize() const {
    return built_.border == BorderStyle::Single && built_.borderIcons.maximise;
}

bool TForm::HeldAtLaidOutSize() const {
    return MaximisableFixedSize() || qtDecorationOffersMaximise_;
}

void TForm::FollowQtDecoration() {
    if (MaximisableFixedSize() || qtDecorationOffersMaximise_ ||
        !Desktop::Current().QtDecorationOffersMaximise() || !frame_.isNull())
        return;
    // A window of fixed size keeps equal minimum and maximum sizes, which
    // tell the desktop that it is fixed, unless Qt draws the
    // window's decoration itself (there is a frame around it; a desktop
    // that draws its own leaves none, and so does a window with its own
    // title bar, which is frameless). Qt 6.4's decoration offers maximise
    // on every window, and a desktop that maximises a window whose size
    // cannot follow ends the program at its next frame. Such a window has
    // no maximum size: it takes the size it is given for that one frame,
    // answers with the normal state (changeEvent) and goes back to its
    // laid-out size.
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    if (frame.isNull())
        return;
    qtDecorationOffersMaximise_ = true;
    ApplySizeConstraints();
}

QSize TForm::LaidOutSize() const {
    return QSize(built_.clientSize.width, built_.clientSize.height).grownBy(frame_);
}

void TForm::ApplySizeConstraints() {
    const QSize laidOut = LaidOutSize();
    if (!HeldAtLaidOutSize()) {
        setFixedSize(laidOut);
        return;
    }
    // A fixed size with a working maximise. Window managers drop maximise
    // for a window whose minimum and maximum sizes are equal (some also
    // for one without the resize function), and some fit a maximised window
    // to whole resize increments, so the window has neither a maximum size
    // nor an increment: its minimum is the laid-out size, and whenever it is
    // given another size while neither maximised nor full screen (a border
    // drag, a restore that keeps the maximised size) it goes back to the
    // laid-out one (see resizeEvent). The controls keep their places at the
    // top left either way.
    setMinimumSize(laidOut);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(laidOut);
}

void TForm::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    KeepLaidOutSize();
}

void TForm::KeepLaidOutSize() {
    // A window of fixed size is given another one only by a desktop that
    // passes over its equal minimum and maximum sizes (a tiling desktop's resize of a floating
    // window, which Qt 6.8 takes as it comes); it goes back the same way.
    if (!isVisible() || (!HeldAtLaidOutSize() && size() == LaidOutSize()))
        return;
    // Once the window manager has settled the size and the
    // state, back to the laid-out size, the way the desktop allows.
    Desktop::Current().ReturnToSize(*this, [this]() -> std::optional<QSize> {
        if (!isVisible() ||
            (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
            return std::nullopt;
        return LaidOutSize();
    });
}

} // namespace platform
