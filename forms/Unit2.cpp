#include "Unit2.h"

#include "platform/desktop/Desktop.h"

using platform::ControlSpec;
using platform::FormLayout;

TForm2* Form2 = nullptr;

namespace {

const platform::FontSpec AboutFont{"MS Sans Serif", 11};

ControlSpec Image(std::string name, platform::Rect bounds, std::string picture,
                  std::string accessibleName) {
    ControlSpec c = platform::ImageSpec(std::move(name), bounds, std::move(picture));
    c.accessibleName = std::move(accessibleName);
    return c;
}

ControlSpec Label(std::string name, platform::Rect bounds, std::string caption) {
    return platform::LabelSpec(std::move(name), bounds, std::move(caption), AboutFont);
}

// A label whose text wraps within its bounds, over the window's background.
ControlSpec WrappedLabel(std::string name, platform::Rect bounds, std::string caption) {
    ControlSpec c = Label(std::move(name), bounds, std::move(caption));
    c.wordWrap = true;
    c.transparent = true;
    return c;
}

ControlSpec Button(std::string name, platform::Rect bounds, std::string caption, int tabOrder) {
    return platform::ButtonSpec(std::move(name), bounds, std::move(caption), AboutFont, tabOrder);
}

FormLayout MakeAboutLayout() {
    FormLayout f;
    f.name = "Form2";
    f.caption = "About";
    f.clientSize = {225, 328};
    f.border = platform::BorderStyle::ToolWindow;
    f.borderIcons = {true, false, false};
    f.centreOnFirstShow = true;
    f.font = AboutFont;
    // Drawn for 120 ppi and shown as drawn on every screen.
    f.scaled = false;
    f.controls = {
        Button("Button1", {72, 292, 89, 25}, "OK", 0),
        WrappedLabel("Label2", {16, 140, 195, 112},
                     "For every motorist who has stood at the pump doing sums in their "
                     "head, and for all who count their pence as carefully as their "
                     "miles. May your tank stay full and your journeys cost you little."),
        Image("Image1", {16, 8, 201, 129}, ":/vantorel/about.png",
              "A red car passing a fuel pump on a country road"),
        Label("Label1", {96, 260, 120, 16}, "Made for motorists"),
    };
    return f;
}

} // namespace

const FormLayout& AboutLayout() {
    static const FormLayout layout = MakeAboutLayout();
    return layout;
}

TForm2::TForm2() {
    Load(AboutLayout(), *this,
         {
             {&TForm2::Button1, "Button1"},
             {&TForm2::Label2, "Label2"},
             {&TForm2::Image1, "Image1"},
             {&TForm2::Label1, "Label1"},
         });
    // OK and a click on the dedication dismiss the window.
    On(Button1, &platform::TButton::clicked, &TForm2::Button1Click);
    On(Label2, &platform::TLabel::clicked, &TForm2::Button1Click);
}

TForm2::~TForm2() = default;

void TForm2::Button1Click() {
    hide();
    if (platform::TForm* owner = Owner()) {
        owner->SetEnabledKeepingFocus(true);
        owner->BringToFront();
    }
}

void TForm2::MinimisedAlone() {
    // Minimised on its own, About takes the main window, which waits on it,
    // along to the task bar: restoring the main window brings About back
    // in front and in charge, and nothing is dismissed.
    platform::MinimiseOwnerAlong(this);
}

bool TForm2::CloseQuery() {
    Button1Click();
    return false;
}
