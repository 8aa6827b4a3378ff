#pragma once

// The About window: a picture, a dedication and a credit line. It is opened
// by the main window's About button, which disables the main window, and
// hands control back when dismissed by OK, a click on the dedication, or its
// close button.

#include "platform/Form.h"

class TForm2 : public platform::TForm {
    Q_OBJECT
public:
    TForm2();
    ~TForm2() override;

    platform::TButton* Button1 = nullptr;
    platform::TLabel* Label2 = nullptr;
    platform::TImage* Image1 = nullptr;
    platform::TLabel* Label1 = nullptr;

    // Hides this window, re-enables its owner (the main window) and brings
    // that to the front.
    void Button1Click();

protected:
    // The close button and Alt+F4 dismiss the window like OK; it is never
    // closed for good before the program ends.
    bool CloseQuery() override;
    // Minimising About on its own (its owner, the main window, stays on
    // screen) minimises the main window too; restoring that brings About
    // back, still in charge.
    void MinimisedAlone() override;
};

// The About window, created hidden at start-up and owned by the application
// object.
extern TForm2* Form2;

const platform::FormLayout& AboutLayout();
