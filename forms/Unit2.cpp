#include "Unit2.h"

using platform::ControlEvent;
using platform::ControlKind;
using platform::ControlSpec;
using platform::FormLayout;

TForm2* Form2 = nullptr;

namespace {

const platform::FontSpec AboutFont{"MS Sans Serif", 11};

FormLayout MakeAboutLayout() {
    FormLayout f;
    f.name = "Form2";
    f.caption = "About";
    f.clientSize = {225, 328};
    f.border = platform::BorderStyle::ToolWindow;
    f.borderIcons = {true, false, false};
    f.centerOnFirstShow = true;
    f.font = AboutFont;
    // Drawn for 120 ppi and shown as drawn on every screen.
    f.scaled = false;

    ControlSpec image;
    image.kind = ControlKind::Image;
    image.name = "Image1";
    image.bounds = {16, 8, 201, 129};
    image.picture = ":/vantorel/about.png";
    image.accessibleName = "A red car passing a fuel pump on a country road";

    ControlSpec dedication;
    dedication.kind = ControlKind::Label;
    dedication.name = "Label2";
    dedication.bounds = {16, 140, 195, 112};
    dedication.caption = "For every motorist who has stood at the pump doing sums in their "
                         "head, and for all who count their pence as carefully as their "
                         "miles. May your tank stay full and your journeys cost you little.";
    dedication.font = AboutFont;
    dedication.wordWrap = true;
    dedication.transparent = true;
    dedication.events = {{ControlEvent::Click, "Button1Click"}};

    ControlSpec credit;
    credit.kind = ControlKind::Label;
    credit.name = "Label1";
    credit.bounds = {96, 260, 120, 16};
    credit.caption = "Made for motorists";
    credit.font = AboutFont;

    ControlSpec ok;
    ok.kind = ControlKind::Button;
    ok.name = "Button1";
    ok.bounds = {72, 292, 89, 25};
    // Moved in from a temporary: assigning the two-character literal to the
    // string in place makes GCC 12 at -O3 warn that its inline buffer may be
    // used uninitialized (-Wmaybe-uninitialized), a false alarm.
    ok.caption = std::string("OK");
    ok.font = AboutFont;
    ok.tabOrder = 0;
    ok.events = {{ControlEvent::Click, "Button1Click"}};

    f.controls = {ok, dedication, image, credit};
    return f;
}

} // namespace

const FormLayout& AboutLayout() {
    static const FormLayout layout = MakeAboutLayout();
    return layout;
}

TForm2::TForm2() {
    Load(AboutLayout(), {{"Button1Click", [this] { Button1Click(); }}});
    Button1 = Control<platform::TButton>("Button1");
    Label2 = Control<platform::TLabel>("Label2");
    Image1 = Control<platform::TImage>("Image1");
    Label1 = Control<platform::TLabel>("Label1");
}

TForm2::~TForm2() = default;

void TForm2::Button1Click() {
    hide();
    if (platform::TForm* owner = Owner()) {
        owner->SetEnabled(true);
        owner->BringToFront();
    }
}

void TForm2::MinimizedAlone() {
    // Minimised on its own, About is put away as by OK: nothing waits on a
    // window the user cannot see. Its state stays minimised while it is
    // hidden (clearing it would map the window again); it comes back
    // normal when it is next shown.
    Button1Click();
}

bool TForm2::CloseQuery() {
    Button1Click();
    return false;
}
