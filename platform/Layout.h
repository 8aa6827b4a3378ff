#pragma once

// A window described as plain data: its settings and its controls with their
// bounds, texts, fonts and tab order. A form class builds its widgets from
// one of these and connects their events in code (see Form.h). Coordinates and font sizes are in
// design pixels; FormLayout::designPpi says at which density they were drawn.

#include <string>
#include <utility>
#include <vector>

namespace platform {

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// A font by its design family name and character height in pixels. Families
// that do not exist on this system fall back to free fonts (Fonts.h).
struct FontSpec {
    std::string family;
    int pixelSize = 0;
    friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

enum class ControlKind { Label, Edit, Button, Image };

enum class Alignment { Left, Centre, Right };

struct ControlSpec {
    ControlKind kind = ControlKind::Label;
    std::string name;
    Rect bounds;
    std::string caption; // label and button caption, or an edit's text
    FontSpec font;
    int tabOrder = -1; // -1: the control takes no focus from the keyboard
    bool defaultButton = false;
    bool autoSize = false;    // labels: size to the text, keeping the top left
    bool wordWrap = false;    // labels
    bool transparent = false; // labels: no background of their own
    Alignment alignment = Alignment::Left;
    std::string picture; // images: a Qt resource path such as ":/x/y.png"
    // For screen readers (Accessibility.h). `describes`: labels, the name of
    // the control they caption or qualify (a box's unit, a result's
    // caption); the two are connected as label-for / labelled-by, and an
    // edit box takes the caption of the first label that describes it as its
    // accessible name. `accessibleName`: what a reader calls a control whose
    // look says it but no text does (a picture); never give one to a label
    // showing a result, or the reader loses its text. `description`: what a
    // reader says after the name, such as the unit a box holds.
    std::string describes;
    std::string accessibleName;
    std::string description;
};

enum class BorderStyle {
    Single,     // fixed size, normal title bar
    ToolWindow, // fixed size, small title bar with only a close button
};

struct BorderIcons {
    bool systemMenu = true;
    bool minimise = true;
    bool maximise = true;
    friend bool operator==(const BorderIcons&, const BorderIcons&) = default;
};

struct FormLayout {
    std::string name;
    std::string caption;
    Size clientSize;
    BorderStyle border = BorderStyle::Single;
    BorderIcons borderIcons;
    bool centreOnFirstShow = true;
    FontSpec font;
    // When true the layout is rescaled for the screen's density when the
    // form is built (Scaling.h); when false it is used as drawn, in device
    // pixels, whatever the screen's density or device pixel ratio.
    bool scaled = true;
    int designPpi = 120;
    // The window font's line height at designPpi; the reference of the scale.
    int designLineHeight = 20;
    std::vector<ControlSpec> controls;
};

// One builder for each kind of control, with what every control of that
// kind has; a layout sets the rest (alignment, wrapping, texts for screen
// readers) on what it returns.
inline ControlSpec LabelSpec(std::string name, Rect bounds, std::string caption, FontSpec font) {
    ControlSpec c;
    c.kind = ControlKind::Label;
    c.name = std::move(name);
    c.bounds = bounds;
    c.caption = std::move(caption);
    c.font = std::move(font);
    return c;
}

inline ControlSpec EditSpec(std::string name, Rect bounds, std::string text, FontSpec font,
                            int tabOrder) {
    ControlSpec c = LabelSpec(std::move(name), bounds, std::move(text), std::move(font));
    c.kind = ControlKind::Edit;
    c.tabOrder = tabOrder;
    return c;
}

inline ControlSpec ButtonSpec(std::string name, Rect bounds, std::string caption, FontSpec font,
                              int tabOrder) {
    ControlSpec c = LabelSpec(std::move(name), bounds, std::move(caption), std::move(font));
    c.kind = ControlKind::Button;
    c.tabOrder = tabOrder;
    return c;
}

inline ControlSpec ImageSpec(std::string name, Rect bounds, std::string picture) {
    ControlSpec c;
    c.kind = ControlKind::Image;
    c.name = std::move(name);
    c.bounds = bounds;
    c.picture = std::move(picture);
    return c;
}

} // namespace platform
