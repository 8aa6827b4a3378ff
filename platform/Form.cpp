#include "Form.h"

#include "Accessibility.h"
#include "FixedLayoutStyle.h"
#include "Fonts.h"
#include "Placement.h"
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
#include <functional>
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
        ownTitleBar_ = new OwnTitleBar(this);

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
        edit->WriteText(control.caption); // whole, however long; the caret at the start
        // An edit box keeps the height its font gives it in its style, but
        // runs into no control below it; where that leaves the style too
        // little room for a line of text, the box is drawn with a thinner
        // frame (see FixedLayoutStyle).
        int height = edit->sizeHint().height();
        if (const int room = RoomBelow(built_, control.bounds); room > 0)
            height = std::min(height, room);
        edit->setGeometry(bounds.left(), bounds.top(), bounds.width(), height);
        control.bounds.height = height;
        FitFrameToBox(*edit);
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
        image->SetPictureSource(picture.path, picture.devicePixelRatio, picture.resample,
                                picture.smooth);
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

void TForm::UseSystemTitleBar() {
    // Where the desktop draws every other window's title bar, this window
    // takes the desktop's too, as they do: its own bar goes, its controls
    // move up into the room it took, and the window asks for a title bar
    // with a close button, as a window without a bar of its own does.
    // Decided once, before the window is first shown, from its owner, which
    // is on screen by then.
    if (!ownTitleBar_ || !owner_ || !Desktop::Current().DrawsTitleBarOf(*owner_))
        return;
    delete ownTitleBar_;
    ownTitleBar_ = nullptr;
    const QPoint offset(frame_.left(), frame_.top());
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->move(child->pos() - offset);
    frame_ = QMargins();
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    ApplySizeConstraints();
}

void TForm::setVisible(bool visible) {
    if (visible && !isVisible())
        UseSystemTitleBar();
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

namespace {

// The frame the window manager gives `window`, as far as it is known: its
// own once it has been framed, else that of another of the program's
// windows on screen (one window manager frames them alike), else none.
// Qt learns a window's frame only once the window manager has framed it,
// after it is mapped.
QMargins KnownFrame(const QWidget* window, bool* own) {
    *own = false;
    if (const QWindow* handle = window->windowHandle(); handle && window->isVisible()) {
        if (const QMargins m = handle->frameMargins(); !m.isNull()) {
            *own = true;
            return m;
        }
    }
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        if (w == window || !w->isVisible() || !w->windowHandle())
            continue;
        if (const QMargins m = w->windowHandle()->frameMargins(); !m.isNull())
            return m;
    }
    return {};
}

// Once the form is on screen with its frame, places it again for that
// frame when it was placed for another (a guess) and has not been moved
// since: only then does the frame, title bar first, sit where it should.
class PlaceAgainWhenFramed : public QObject {
public:
    PlaceAgainWhenFramed(QWidget* form, QMargins assumed, std::function<void()> place)
        : QObject(form), form_(form), assumed_(assumed), placedAt_(form->geometry().topLeft()),
          place_(std::move(place)) {
        setObjectName(QStringLiteral("vantorel-place-again"));
        form->windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Expose || watched != form_->windowHandle() ||
            !form_->windowHandle()->isExposed())
            return false;
        const QMargins frame = form_->windowHandle()->frameMargins();
        const bool normal = !(form_->windowState() &
                              (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
        const bool again = normal && frame != assumed_ && form_->geometry().topLeft() == placedAt_;
        const std::function<void()> place = place_;
        deleteLater();
        if (again)
            place(); // nothing of this watch is used after it
        return false;
    }

private:
    QWidget* form_;
    QMargins assumed_;
    QPoint placedAt_;
    std::function<void()> place_;
};

} // namespace

void TForm::CentreOnScreen() {
    const QScreen* s = screen();
    if (!s || !Desktop::Current().PlacesWindows())
        return;
    // The whole window, frame included, goes to the middle of the free
    // area, and its title bar stays inside it even where the window is
    // larger than the screen. The laid-out size, not the current one: a
    // window restored from maximised may still have its maximised size
    // when it is told its state.
    const QRect area = s->availableGeometry();
    const QSize size = LaidOutSize();
    bool own = false;
    const QMargins frame = KnownFrame(this, &own);
    setGeometry(QRect(CentredOnScreen(area, frame, size), size));
    for (QObject* old : findChildren<QObject*>(QStringLiteral("vantorel-place-again"),
                                               Qt::FindDirectChildrenOnly)) {
        // Not deleted at once: this may run from its own event filter.
        if (windowHandle())
            windowHandle()->removeEventFilter(old);
        old->setObjectName(QString());
        old->deleteLater();
    }
    if (!own) {
        winId();
        new PlaceAgainWhenFramed(this, frame, [this] { CentreOnScreen(); });
    }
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
    // The layout is wanted at the desktop's scale in device pixels per design
    // pixel, so it is laid out at scale / ratio logical pixels per design
    // pixel. Where both are whole numbers (Qt's rounding policy, set by
    // QtApplication, makes the ratio one unless the user overrides it), that
    // is exact; otherwise it is the nearest logical pixel.
    const QScreen* s = screen();
    const double ratio = s ? s->devicePixelRatio() : 1.0;
    const double logicalDpi = s ? s->logicalDotsPerInch() : 96.0;
    // Qt's own setting for the font density, which it uses in place of the
    // desktop's dpi.
    const int fontDpi = qEnvironmentVariableIntValue("QT_FONT_DPI");
    designScale_ = DesktopScale(ratio, logicalDpi, fontDpi > 0 ? fontDpi : 96.0);
    devicePixelRatio_ = ratio > 0 ? ratio : 1.0;
    const int numerator = DevicePixelsPerMille(designScale_);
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
    // name (see ChoosePicture for which is shown at which scale). It is
    // resampled to its design size times the scale in device pixels, each
    // pixel repeated at a whole scale and smoothly otherwise, and shown one
    // pixel to a device pixel.
    if (designScale_ == 1.0)
        return {path, devicePixelRatio_, 1.0, false};
    const std::size_t dot = path.rfind('.');
    const std::string doubled =
        dot == std::string::npos ? path + "@2x" : path.substr(0, dot) + "@2x" + path.substr(dot);
    const PictureChoice choice =
        ChoosePicture(designScale_, QFile::exists(QString::fromStdString(doubled)));
    const std::string& chosen = choice.drawnScale == 2 ? doubled : path;
    return {chosen, devicePixelRatio_, designScale_ / choice.drawnScale, choice.smooth};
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
