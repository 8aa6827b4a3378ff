#pragma once

// A top-level window built from a FormLayout. A form class derives from TForm
// and calls Load() in its constructor with the members that are to point at
// its controls; then it connects their signals to its handlers with On().
//
// Besides building, the form gives a plain window what the layout expects:
//   - Enter (Return or keypad Enter) clicks the focused button, or else the
//     default button; with Shift, Ctrl or Alt held it does nothing. Escape
//     does nothing.
//   - At the first activation the focus goes to the first control in tab
//     order, and an edit box there selects its text and runs its enter event.
//   - It is centred on its screen when first shown.
//   - It keeps its laid-out size: the user cannot resize it by its border,
//     but a window with a maximise button can be maximised and restored.
//   - SetEnabledKeepingFocus() keeps the focused control across a disable.
//   - Where the desktop has no decoration for a tool window with only a
//     close button that works (Desktop::ToolWindowDrawsOwnTitleBar), a tool
//     window is frameless and draws its own title bar with only a close
//     button (OwnTitleBar): the window is the laid-out client area and that
//     bar and frame round it.

#include "Accessibility.h"
#include "Controls.h"
#include "Layout.h"

#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class OwnTitleBar;

class TForm : public QWidget, public AccessibleWindow {
    Q_OBJECT
public:
    ~TForm() override;

    // The layout as built: after rescaling for the screen's density.
    const FormLayout& BuiltLayout() const { return built_; }
    // The line height h the layout was scaled for (the design's 20 when not
    // rescaled).
    int LineHeight() const { return lineHeight_; }

    TButton* DefaultButton() const { return defaultButton_; }

    // Enables or disables the whole window. Disabling keeps a note of the
    // focused control, which Qt forgets, and enabling puts the focus back
    // there; neither fires enter or exit.
    void SetEnabledKeepingFocus(bool enabled);

    // Shows the window, restored if it is minimised, and brings it to the
    // front.
    void BringToFront();

    // The window this one belongs to (null for the main window). Each time
    // it is shown, this window is made transient for its owner, and
    // minimising it on its own runs MinimisedAlone().
    void SetOwner(TForm* owner);
    TForm* Owner() const { return owner_; }

    BorderStyle WindowBorder() const override { return built_.border; }

protected:
    explicit TForm(QWidget* parent = nullptr);

    // A member of the form class F that is to point at one of its controls,
    // and the name of that control in the layout.
    template <class F> struct Member {
        template <class T> using Pointer = T* F::*;
        template <class T>
        Member(Pointer<T> member, const char* controlName)
            : name(controlName), assign([member](F& form, QWidget* widget) {
                  auto* control = qobject_cast<T*>(widget);
                  if (control)
                      form.*member = control;
                  return control != nullptr;
              }) {}
        const char* name;
        std::function<bool(F&, QWidget*)> assign;
    };

    // Builds the window and its controls from `layout` and points each of
    // `members` of `form` (this form) at its control. Throws
    // std::logic_error for a member whose control the layout lacks or has
    // of another kind.
    template <class F>
    void Load(const FormLayout& layout, F& form, std::initializer_list<Member<F>> members) {
        const auto built = Build(layout);
        for (const Member<F>& m : members) {
            const auto it = built.find(std::string_view(m.name));
            if (it == built.end() || !m.assign(form, it->second))
                throw std::logic_error(std::string("the layout '") + layout.name +
                                       "' has no control '" + m.name + "' of the member's kind");
        }
    }

    // Runs `handler` of this form (of class F) on each `signal` of
    // `control`, through InvokeHandler. A signal's arguments are not passed.
    template <class Control, class Signal, class F>
    void On(Control* control, Signal signal, void (F::*handler)()) {
        F* form = static_cast<F*>(this);
        connect(control, signal, this,
                [form, handler] { InvokeHandler([form, handler] { (form->*handler)(); }); });
    }

    // Asked before the window closes by its title bar, system menu or Alt+F4.
    // Returning false keeps it open.
    virtual bool CloseQuery() { return true; }

    // The user minimised this owned window while its owner stays on screen.
    // Nothing by default.
    virtual void MinimisedAlone() {}

    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Keeps a maximisable window at its laid-out size unless maximised or
    // full screen.
    void resizeEvent(QResizeEvent* event) override;

public:
    void setVisible(bool visible) override;

private:
    // Builds the window and its controls; returns them by their names.
    std::map<std::string, QWidget*, std::less<>> Build(const FormLayout& layout);
    // The steps of Build(): the layout scaled for the screen (built_ and
    // lineHeight_), each control by its kind, its focus policy, and the tab
    // order of the focusable ones.
    void ScaleForScreen(const FormLayout& layout);
    QWidget* CreateControl(ControlSpec& control);
    static void ApplyFocusPolicy(QWidget& widget, const ControlSpec& control);
    void ApplyTabOrder(std::vector<std::pair<int, QWidget*>> focusable);

    void RunFirstActivation();
    void PrepareOwnedWindow();
    void CentreOnScreen();
    QWidget* FirstInTabOrder() const;

    // A layout that is not rescaled for the screen's density, in the
    // logical pixels that give each of its design pixels the desktop's scale
    // in device pixels (DesktopScale).
    FormLayout DesignPixelLayout(const FormLayout& layout);
    struct Picture {
        std::string path;
        double devicePixelRatio = 1.0;
        double resample = 1.0; // before it is shown (TImage)
        bool smooth = false;
    };
    // The picture file to show for `path` and the device pixel ratio to give
    // it, so that it covers its design size in this window's pixels.
    Picture PictureFor(const std::string& path) const;

    // The laid-out size: fixed, or for a single-border window with a
    // maximise button, the minimum and the size it returns to when not
    // maximised.
    bool MaximisableFixedSize() const;
    // Whether the window has the laid-out size as its minimum only, and
    // goes back to it whenever it is given another size while it is neither
    // maximised nor full screen; otherwise its size is fixed.
    bool HeldAtLaidOutSize() const;
    // Once shown: whether Qt draws the window's decoration itself,
    // which decides how a window of fixed size is held.
    void FollowQtDecoration();
    // The window's size at its laid-out client size: with its own title bar
    // and frame where it has them.
    QSize LaidOutSize() const;
    void ApplySizeConstraints();
    // From the event loop: back to the laid-out size when the window has
    // another size while neither maximised, full screen nor minimised.
    void KeepLaidOutSize();

    FormLayout built_;
    int lineHeight_ = 20;
    double designScale_ = 1.0;
    double devicePixelRatio_ = 1.0;
    TButton* defaultButton_ = nullptr;
    std::vector<QWidget*> tabOrder_;
    bool firstActivationDone_ = false;
    bool centred_ = false;
    bool qtDecorationOffersMaximise_ = false;
    // Room round the client area for the window's own title bar and frame
    // (see OwnTitleBar); none where the window manager or Qt decorates it.
    QMargins frame_;
    OwnTitleBar* ownTitleBar_ = nullptr;
    // Before the first show: the desktop's title bar in place of the
    // window's own where the desktop draws its owner's
    // (Desktop::DrawsTitleBarOf).
    void UseSystemTitleBar();
    QPointer<QWidget> focusBeforeDisable_;
    QPointer<TForm> owner_;
    struct Selection {
        bool valid = false;
        int start = -1;
        int length = 0;
        int cursor = 0;
    } savedSelection_;
};

} // namespace platform
