#include "Convunit.h"

#include "Unit2.h"
#include "core/NumberText.h"
#include "platform/Accessibility.h"
#include "platform/Application.h"

#include <optional>
#include <stdexcept>

using platform::ControlSpec;
using platform::FormLayout;
using platform::TButton;
using platform::TEdit;

// Starts false, so a conversion before any event on the two boxes goes from Decibelbox. Writing a
// new text into a box from code also fires its change event: a result put into Decibelbox while
// this is true turns it false.
bool FromMPG = false;
TConverter* Converter = nullptr;

namespace {

const platform::FontSpec ControlFont{"MS Sans Serif", 15};

ControlSpec Label(std::string name, platform::Rect bounds, std::string caption,
                  std::string describes = {},
                  platform::Alignment alignment = platform::Alignment::Left) {
    ControlSpec c = platform::LabelSpec(std::move(name), bounds, std::move(caption), ControlFont);
    c.autoSize = true;
    c.alignment = alignment;
    c.describes = std::move(describes);
    return c;
}

// `unit`: the unit the box holds, which a screen reader says after the
// box's name (its label's caption).
ControlSpec Edit(std::string name, platform::Rect bounds, std::string text, int tabOrder,
                 std::string unit) {
    ControlSpec c =
        platform::EditSpec(std::move(name), bounds, std::move(text), ControlFont, tabOrder);
    c.description = std::move(unit);
    return c;
}

ControlSpec Button(std::string name, platform::Rect bounds, std::string caption, int tabOrder,
                   bool isDefault) {
    ControlSpec c =
        platform::ButtonSpec(std::move(name), bounds, std::move(caption), ControlFont, tabOrder);
    c.defaultButton = isDefault;
    return c;
}

FormLayout MakeConverterLayout() {
    FormLayout f;
    f.name = "Converter";
    f.caption = "Vantorel";
    f.clientSize = {263, 289};
    f.border = platform::BorderStyle::Single;
    f.borderIcons = {true, true, true};
    f.centreOnFirstShow = true;
    f.font = {"System", 16};
    f.scaled = true;
    f.designPpi = 120;
    f.designLineHeight = 20;
    f.controls = {
        Label("Label1", {22, 17, 101, 16}, "Miles per gallon :", "MPGBox",
              platform::Alignment::Centre),
        Label("Label2", {22, 56, 106, 16}, "Litres per 100 km :", "Decibelbox"),
        Label("Label3", {22, 126, 117, 16}, "At a price per litre of", "pplitre"),
        Label("Label4", {22, 166, 72, 16}, "a journey of ", "distance"),
        // "will cost you" captions the cost, which keeps its text as its
        // name; the units qualify their boxes without naming them.
        Label("Label5", {22, 206, 71, 16}, "will cost you", "Price"),
        Label("Price", {152, 206, 7, 16}, "0"),
        Label("Label6", {218, 170, 32, 16}, "miles", "distance"),
        Label("Label7", {218, 130, 8, 16}, "p", "pplitre"),
        Edit("MPGBox", {152, 16, 61, 24}, "", 0, "miles per gallon"),
        Edit("Decibelbox", {152, 56, 61, 24}, "", 1, "litres per 100 km"),
        Edit("pplitre", {152, 126, 61, 24}, "69.9", 2, "pence per litre"),
        Edit("distance", {152, 166, 61, 24}, "100", 3, "miles"),
        Button("Button1", {154, 240, 91, 31}, "Convert", 4, true),
        Button("Button3", {16, 240, 91, 31}, "About", 5, false),
    };
    return f;
}

} // namespace

const FormLayout& ConverterLayout() {
    // Built on the first call and kept until the program ends, so references into it stay valid.
    // It is shared and const; a form that needs changes alters its own copy.
    static const FormLayout layout = MakeConverterLayout();
    return layout;
}

// "," gives "69,9"; an empty separator gives "69.9", the same fallback LoadNumberSettings uses.
std::string DefaultPricePerLitre(const std::string& separator) {
    return "69" + (separator.empty() ? std::string(".") : separator) + "9";
}

namespace {

// A fixed-width text as it is said: without the blanks that pad it, and
// with one blank where it has several ("£  7.90" is said "£ 7.90").
std::string Spoken(const std::string& text) {
    std::string out;
    for (char ch : text) {
        // A blank is kept only after a non-blank, so leading ones vanish and runs shrink to one.
        // At most one can then remain at the end, which is why a single pop_back is enough.
        if (ch == ' ') {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else {
            out += ch;
        }
    }
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

} // namespace

std::string TConverter::ResultAnnouncement(vantorel::Box written, const std::string& value,
                                           const std::string& priceCaption) const {
    // The unit is what the box tells screen readers after its name.
    return Spoken(value) + " " + BoxControl(written)->accessibleDescription().toStdString() + ", " +
           Spoken(Label5->text().toStdString()) + " " + Spoken(priceCaption);
}

// What Convert() needs of this window, and what it wrote, for screen
// readers.
class TConverter::View : public vantorel::ConverterView {
public:
    explicit View(TConverter& form) : form_(form) {}

    struct Written {
        vantorel::Box box;
        std::string text;
    };
    // Empty until Convert writes a box after the last Forget; a later write replaces an earlier
    // one.
    std::optional<Written> converted;
    std::optional<std::string> price;

    void Forget() {
        converted.reset();
        price.reset();
    }

    bool FromMPG() const override { return ::FromMPG; }
    std::string BoxText(vantorel::Box box) const override {
        return form_.BoxControl(box)->Utf8Text();
    }
    void SetBoxText(vantorel::Box box, const std::string& text) override {
        form_.BoxControl(box)->WriteText(text);
        converted = Written{box, text};
    }
    void SetPriceCaption(const std::string& caption) override {
        form_.Price->SetCaption(caption);
        price = caption;
    }
    void ShowInvalidNumber() override {
        platform::MessageDialog("Error", vantorel::InvalidNumberMessage);
    }

private:
    TConverter& form_;
};

TConverter::TConverter() : view_(std::make_unique<View>(*this)) {
    FormLayout layout = ConverterLayout();
    // The default price is written the way the user writes numbers, so that
    // the program accepts its own default under any decimal separator.
    for (ControlSpec& c : layout.controls) {
        if (c.name == "pplitre")
            c.caption = DefaultPricePerLitre(vantorel::DecimalSeparator());
    }
    Load(layout, *this,
         {
             {&TConverter::MPGBox, "MPGBox"},
             {&TConverter::Label1, "Label1"},
             {&TConverter::Label2, "Label2"},
             {&TConverter::Button1, "Button1"},
             {&TConverter::Decibelbox, "Decibelbox"},
             {&TConverter::Button3, "Button3"},
             {&TConverter::Label3, "Label3"},
             {&TConverter::Label4, "Label4"},
             {&TConverter::Label5, "Label5"},
             {&TConverter::Price, "Price"},
             {&TConverter::pplitre, "pplitre"},
             {&TConverter::distance, "distance"},
             {&TConverter::Label6, "Label6"},
             {&TConverter::Label7, "Label7"},
         });
    // Every event of the two boxes sets the direction of the next conversion.
    for (auto event : {&TEdit::changed, &TEdit::clicked, &TEdit::entered, &TEdit::exited}) {
        On(MPGBox, event, &TConverter::MPGBoxClick);
        On(Decibelbox, event, &TConverter::DecibelboxClick);
    }
    On(Button1, &TButton::clicked, &TConverter::Button1Click);
    On(Button3, &TButton::clicked, &TConverter::Button3Click);
}

// Defined here because destroying view_ needs the complete View class.
TConverter::~TConverter() = default;

platform::TEdit* TConverter::BoxControl(vantorel::Box box) const {
    switch (box) {
    case vantorel::Box::MPGBox:
        return MPGBox;
    case vantorel::Box::Decibelbox:
        return Decibelbox;
    case vantorel::Box::pplitre:
        return pplitre;
    case vantorel::Box::distance:
        return distance;
    }
    return MPGBox;
}

void TConverter::Button1Click() {
    // Clears the previous run first; otherwise a refused number would be followed by the old
    // result being announced.
    view_->Forget();
    vantorel::Convert(*view_);
    // A screen reader user hears the result without going to look for it.
    // A number refused by its message box, or an error raised on the way,
    // leaves nothing to announce.
    if (view_->converted && view_->price)
        platform::Announce(*this, ResultAnnouncement(view_->converted->box, view_->converted->text,
                                                     *view_->price));
}

// The last of the two boxes touched decides: moving from MPGBox to pplitre keeps true, while
// entering Decibelbox sets false.
void TConverter::MPGBoxClick() {
    FromMPG = true;
}

void TConverter::DecibelboxClick() {
    FromMPG = false;
}

void TConverter::Button3Click() {
    SetEnabledKeepingFocus(false);
    if (Form2)
        Form2->BringToFront();
}
