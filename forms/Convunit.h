#pragma once

// The main window: four edit boxes, the cost label and the Convert and About
// buttons. It takes the conversion's direction from the boxes' events and
// runs the converter's Convert command.

#include "core/Convert.h"
#include "platform/Form.h"

#include <memory>
#include <string>

// The direction of the next conversion, for the whole program: true converts
// from MPGBox, false from Decibelbox. Set by MPGBoxClick and DecibelboxClick.
extern bool FromMPG;

class TConverter : public platform::TForm {
    Q_OBJECT
public:
    TConverter();
    ~TConverter() override;

    platform::TEdit* MPGBox = nullptr;
    platform::TLabel* Label1 = nullptr;
    platform::TLabel* Label2 = nullptr;
    platform::TButton* Button1 = nullptr;
    platform::TEdit* Decibelbox = nullptr;
    platform::TButton* Button3 = nullptr;
    platform::TLabel* Label3 = nullptr;
    platform::TLabel* Label4 = nullptr;
    platform::TLabel* Label5 = nullptr;
    platform::TLabel* Price = nullptr;
    platform::TEdit* pplitre = nullptr;
    platform::TEdit* distance = nullptr;
    platform::TLabel* Label6 = nullptr;
    platform::TLabel* Label7 = nullptr;

    void Button1Click();    // Convert
    void MPGBoxClick();     // change, click, enter and exit of MPGBox
    void DecibelboxClick(); // the same events of Decibelbox
    void Button3Click();    // opens the About window

    platform::TEdit* BoxControl(vantorel::Box box) const;

    // What a screen reader is told after a conversion wrote `value` into
    // `written` and `priceCaption` into Price: the value without its
    // padding and with the unit the box holds, then the cost with its
    // caption, for example "7.06 litres per 100 km, will cost you £ 7.90".
    std::string ResultAnnouncement(vantorel::Box written, const std::string& value,
                                   const std::string& priceCaption) const;

private:
    class View;
    std::unique_ptr<View> view_;
};

// The main window, created first at start-up and owned by the application
// object.
extern TConverter* Converter;

// The main window's layout at design size. pplitre's text is the default
// price with a "." separator; TConverter writes it with the user's separator.
const platform::FormLayout& ConverterLayout();

// The default price per litre, 69.9, written with `separator`.
std::string DefaultPricePerLitre(const std::string& separator);
