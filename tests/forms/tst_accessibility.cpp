// What a screen reader is told about the two windows and the message boxes,
// read through Qt's accessibility interfaces as the AT-SPI bridge reads them,
// and whether a keyboard user sees which button has the focus. Qt's offscreen
// platform; the end-to-end test reads the same over AT-SPI in a real X server.

#include "ProgramStart.h"
#include "forms/Convunit.h"
#include "forms/Unit2.h"
#include "platform/Application.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <algorithm>
#include <limits>

namespace {

QAccessibleInterface* Interface(QObject* object) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    if (!iface)
        qWarning() << "no accessible interface for" << object;
    return iface;
}

// The names of the controls `object` has `relation` to (Qt's sense: for
// QAccessible::Label, the labels that label it).
QStringList Related(QObject* object, QAccessible::Relation relation) {
    QStringList names;
    QAccessibleInterface* iface = Interface(object);
    if (!iface)
        return names;
    for (const auto& [other, kind] : iface->relations(relation)) {
        if (kind & relation)
            names << other->object()->objectName();
    }
    names.sort();
    return names;
}

// A box's text as Orca reads it when the focus enters the box: run by run
// of its text attributes, from the start, until a run ends where it began.
QString ReadByRuns(QAccessibleTextInterface* text) {
    QString read;
    int offset = 0;
    while (offset < text->characterCount()) {
        int start = 0;
        int end = 0;
        text->attributes(offset, &start, &end);
        if (end <= offset)
            break;
        read += text->text(std::max(start, offset), end);
        offset = end;
    }
    return read;
}

// What the main window last announced to screen readers, where it can be
// read back: before Qt 6.8 that is a notification object of the window.
// Empty when nothing was announced.
QString Announced(QWidget* window) {
    for (QObject* child : window->children()) {
        if (child->isWidgetType())
            continue;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(child);
        if (iface && iface->role() == QAccessible::Notification)
            return iface->text(QAccessible::Name);
    }
    return QString();
}

QImage Look(QWidget* widget) {
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestAccessibility : public QObject, private testing_support::ProgramStart {
    Q_OBJECT

    void Start() {
        Options options;
        options.executable = QStringLiteral("/x/MyConv.Exe");
        options.separator = [] { return std::string("."); };
        StartProgram(options);
        ShowMainWindow();
    }

    void OpenAboutByMouse() {
        QTest::mouseClick(Converter->Button3, Qt::LeftButton);
        // Qt counts a window transient for the active one as active too:
        // wait for the activation itself.
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(Form2));
        QCOMPARE(QApplication::focusWidget(), Form2->Button1);
    }

private slots:
    void init() { FromMPG = false; }
    void cleanup() { StopProgram(); }

    void windowsAreAFrameAndADialog() {
        Start();
        QAccessibleInterface* main = Interface(Converter);
        QVERIFY(main);
        QCOMPARE(main->role(), QAccessible::Window); // AT-SPI "frame"
        QCOMPARE(main->text(QAccessible::Name), QStringLiteral("Vantorel"));
        // Hidden or shown, About is a dialog.
        QAccessibleInterface* about = Interface(Form2);
        QVERIFY(about);
        QCOMPARE(about->role(), QAccessible::Dialog);
        QCOMPARE(about->text(QAccessible::Name), QStringLiteral("About"));
        OpenAboutByMouse();
        QCOMPARE(Interface(Form2)->role(), QAccessible::Dialog);
        QVERIFY(Interface(Form2)->state().active);
    }

    void messageBoxesAreDialogs_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("invalid number") << "Error"
                                        << "Invalid or missing number !";
        QTest::newRow("uncaught error") << "Myconv"
                                        << "'x' is not a valid floating point value.";
    }
    void messageBoxesAreDialogs() {
        QFETCH(QString, title);
        QFETCH(QString, text);
        // As the layer shows them (QtMessageBoxes).
        QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
        QAccessibleInterface* iface = Interface(&box);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::Dialog); // Qt's own: AlertMessage
        QCOMPARE(iface->text(QAccessible::Name), title);
        QCOMPARE(iface->text(QAccessible::Value), text);
    }

    void boxesAreNamedByTheirLabelsAndSayTheirUnits_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("MPGBox") << "MPGBox"
                                << "Miles per gallon :"
                                << "miles per gallon" << QStringList{"Label1"};
        QTest::newRow("Decibelbox") << "Decibelbox"
                                    << "Litres per 100 km :"
                                    << "litres per 100 km" << QStringList{"Label2"};
        QTest::newRow("pplitre") << "pplitre"
                                 << "At a price per litre of"
                                 << "pence per litre" << QStringList{"Label3", "Label7"};
        QTest::newRow("distance") << "distance"
                                  << "a journey of "
                                  << "miles" << QStringList{"Label4", "Label6"};
    }
    void boxesAreNamedByTheirLabelsAndSayTheirUnits() {
        QFETCH(QString, box);
        QFETCH(QString, name);
        QFETCH(QString, unit);
        QFETCH(QStringList, labels);
        Start();
        auto* edit = testing_support::ControlNamed<platform::TEdit>(Converter, box);
        QAccessibleInterface* iface = Interface(edit);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::EditableText);
        QCOMPARE(iface->text(QAccessible::Name), name);
        QCOMPARE(iface->text(QAccessible::Description), unit);
        // Labelled by its caption and, where it has one, its unit; the unit
        // labels keep their own text as their names.
        QCOMPARE(Related(edit, QAccessible::Label), labels);
        for (const QString& label : labels) {
            auto* l = testing_support::ControlNamed<platform::TLabel>(Converter, label);
            QCOMPARE(Related(l, QAccessible::Labelled), QStringList{box});
            QCOMPARE(Interface(l)->text(QAccessible::Name), l->text());
        }
    }

    void theCostIsLabelledAndKeepsItsText() {
        Start();
        QAccessibleInterface* price = Interface(Converter->Price);
        QVERIFY(price);
        QCOMPARE(price->role(), QAccessible::StaticText);
        QCOMPARE(price->text(QAccessible::Name), QStringLiteral("0"));
        QCOMPARE(Related(Converter->Price, QAccessible::Label), QStringList{"Label5"});
        QCOMPARE(Related(Converter->Label5, QAccessible::Labelled), QStringList{"Price"});
        // A conversion's cost is what the reader reads.
        QTest::keyClicks(Converter->MPGBox, "30");
        QTest::keyClick(Converter->MPGBox, Qt::Key_Return);
        QCOMPARE(Converter->Price->text(), QString::fromUtf8("£ 10.54"));
        QCOMPARE(Interface(Converter->Price)->text(QAccessible::Name),
                 QString::fromUtf8("£ 10.54"));
        QVERIFY(Converter->Price->accessibleName().isEmpty());
    }

    // Whatever a box holds is read whole: what Convert writes (padded to
    // its width, or wider than the box) and what the user types. The
    // characters are where they are drawn, so a reader's review of the
    // window finds the value in the box.
    void boxesAreReadWhole_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("typed");
        for (const char* box : {"MPGBox", "Decibelbox", "pplitre", "distance"}) {
            for (const char* value : {"  7.06", "282500.00", " 2.8E+0037"})
                QTest::addRow("%s written '%s'", box, value) << box << value << false;
            QTest::addRow("%s typed", box) << box << "abc" << true;
        }
    }
    void boxesAreReadWhole() {
        QFETCH(QString, box);
        QFETCH(QString, value);
        QFETCH(bool, typed);
        Start();
        auto* edit = testing_support::ControlNamed<platform::TEdit>(Converter, box);
        if (typed) {
            edit->setFocus(Qt::TabFocusReason); // selects the whole text
            QTest::keyClicks(edit, value);
        } else {
            edit->WriteText(value.toStdString());
        }
        QCOMPARE(edit->text(), value);
        QAccessibleInterface* iface = Interface(edit);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Value), value);
        QAccessibleTextInterface* text = iface->textInterface();
        QVERIFY(text);
        QVERIFY(iface->editableTextInterface());
        QCOMPARE(text->characterCount(), value.size());
        QCOMPARE(text->text(0, text->characterCount()), value);
        QCOMPARE(ReadByRuns(text), value);
        // One run over the whole text, asked from anywhere in it.
        for (int offset = 0; offset <= value.size(); ++offset) {
            int start = -1;
            int end = -1;
            text->attributes(offset, &start, &end);
            QCOMPARE(start, 0);
            QCOMPARE(end, int(value.size()));
        }
        // Each character is found where it is drawn: left to right, the
        // first one inside the box, and each one shown in the box starts
        // where the caret goes for a point in its left part (offsetAtPoint
        // answers the nearest caret place, as Qt's own interface does).
        const QRect shown(edit->mapToGlobal(QPoint(0, 0)), edit->size());
        // Orca's flat review reads a box's text on its label's line only
        // when their middles are at most 5 pixels apart.
        QWidget* label = nullptr; // the caption left of the box
        for (const platform::ControlSpec& c : ConverterLayout().controls) {
            if (c.kind == platform::ControlKind::Label && c.describes == box.toStdString()) {
                label = Converter->findChild<QWidget*>(QString::fromStdString(c.name));
                break;
            }
        }
        QVERIFY(label);
        const int labelMiddle = label->mapToGlobal(label->rect().center()).y();
        int previousLeft = std::numeric_limits<int>::min();
        int inside = 0;
        for (int i = 0; i < value.size(); ++i) {
            const QRect r = text->characterRect(i);
            QVERIFY2(!r.isEmpty(), qPrintable(QStringLiteral("no rectangle at %1").arg(i)));
            QVERIFY(r.left() > previousLeft);
            previousLeft = r.left();
            if (i == 0)
                QVERIFY(shown.contains(r.center()));
            QVERIFY2(std::abs(r.center().y() - labelMiddle) <= 5,
                     qPrintable(QStringLiteral("character %1 is drawn %2 px below its label")
                                    .arg(i)
                                    .arg(r.center().y() - labelMiddle)));
            if (shown.contains(r)) {
                const QPoint leftPart(r.left() + r.width() / 4, r.center().y());
                QCOMPARE(text->offsetAtPoint(leftPart), i);
                ++inside;
            }
        }
        QVERIFY(inside >= std::min<int>(4, value.size()));
    }

    void resultAnnouncementSaysTheValueWithItsUnitAndTheCost_data() {
        QTest::addColumn<int>("written");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("said");
        QTest::newRow("litres") << int(vantorel::Box::Decibelbox) << "  7.06"
                                << "£  7.90"
                                << "7.06 litres per 100 km, will cost you £ 7.90";
        QTest::newRow("miles per gallon") << int(vantorel::Box::MPGBox) << "282500.00"
                                          << "£  0.00"
                                          << "282500.00 miles per gallon, will cost you £ 0.00";
        QTest::newRow("wider than its box")
            << int(vantorel::Box::Decibelbox) << " 2.8E+0037"
            << "£ 3.1E+0037"
            << "2.8E+0037 litres per 100 km, will cost you £ 3.1E+0037";
        QTest::newRow("cost of ten pounds or more")
            << int(vantorel::Box::Decibelbox) << "  9.42"
            << "£ 10.54"
            << "9.42 litres per 100 km, will cost you £ 10.54";
    }
    void resultAnnouncementSaysTheValueWithItsUnitAndTheCost() {
        QFETCH(int, written);
        QFETCH(QString, value);
        QFETCH(QString, price);
        QFETCH(QString, said);
        Start();
        QCOMPARE(QString::fromStdString(Converter->ResultAnnouncement(
                     vantorel::Box(written), value.toStdString(), price.toStdString())),
                 said);
    }

    // Convert announces its result when it succeeds, from the box or the
    // button that has the focus, which stays there; a refused number (the
    // "Error" box) or an error raised on the way (the uncaught-error box)
    // announces nothing.
    void convertAnnouncesItsResult_data() {
        QTest::addColumn<QString>("mpg");
        QTest::addColumn<QString>("distance");
        QTest::addColumn<bool>("byClick");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("box");
        QTest::newRow("Enter") << "40"
                               << "100" << false << "7.06 litres per 100 km, will cost you £ 7.90"
                               << "";
        QTest::newRow("click on Convert")
            << "30"
            << "100" << true << "9.42 litres per 100 km, will cost you £ 10.54"
            << "";
        QTest::newRow("invalid number") << "xyz"
                                        << "100" << false << ""
                                        << "Error";
        QTest::newRow("uncaught error") << "30"
                                        << "x" << false << ""
                                        << "Myconv";
    }
    void convertAnnouncesItsResult() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        QSKIP("Qt sends announcements as events that only a screen reader's bridge receives; "
              "the Orca test hears them");
#endif
        QFETCH(QString, mpg);
        QFETCH(QString, distance);
        QFETCH(bool, byClick);
        QFETCH(QString, said);
        QFETCH(QString, box);
        Start();
        const auto widgets = Converter->findChildren<QWidget*>();
        Converter->distance->WriteText(distance.toStdString());
        Converter->MPGBox->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(Converter->MPGBox, mpg);
        QWidget* focus = Converter->MPGBox;
        if (byClick) {
            QTest::mouseClick(Converter->Button1, Qt::LeftButton);
            focus = Converter->Button1;
        } else {
            QTest::keyClick(Converter->MPGBox, Qt::Key_Return);
        }
        QCOMPARE(Announced(Converter), said);
        QCOMPARE(QApplication::focusWidget(), focus);
        QCOMPARE(Converter->findChildren<QWidget*>(), widgets); // nothing new to see
        QCOMPARE(boxes.shown.size(), box.isEmpty() ? 0u : 1u);
        if (!box.isEmpty())
            QCOMPARE(QString::fromStdString(boxes.shown.front().title), box);
    }

    void thePictureIsANamedImage() {
        Start();
        const QString name = QStringLiteral("A red car passing a fuel pump on a country road");
        // Before About was ever shown (its picture is not loaded yet) and after.
        for (bool shown : {false, true}) {
            if (shown)
                OpenAboutByMouse();
            QAccessibleInterface* iface = Interface(Form2->Image1);
            QVERIFY(iface);
            QCOMPARE(iface->role(), QAccessible::Graphic); // AT-SPI "image"
            QCOMPARE(iface->text(QAccessible::Name), name);
            QVERIFY(iface->imageInterface());
        }
        // The whole picture as shown, of which the window shows the top rows.
        const QSize size = Interface(Form2->Image1)->imageInterface()->imageSize();
        QVERIFY(!size.isEmpty());
        QCOMPARE(size, Form2->Image1->pixmap().deviceIndependentSize().toSize());
    }

    // The focus on a button is seen even when no Tab brought it there: OK
    // when About opens, and the default button Convert, whose default frame
    // alone looks the same focused or not.
    void theFocusedButtonIsMarked() {
        Start();
        OpenAboutByMouse();
        QVERIFY(!Form2->testAttribute(Qt::WA_KeyboardFocusChange));
        const QImage okFocused = Look(Form2->Button1);
        Form2->Button1->clearFocus();
        QVERIFY(!Form2->Button1->hasFocus());
        QVERIFY2(Look(Form2->Button1) != okFocused, "OK looks the same with and without focus");
        Form2->Button1->setFocus(Qt::ActiveWindowFocusReason);
        QTest::keyClick(Form2->Button1, Qt::Key_Space);
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(Converter));

        // First by the program or a mouse press (no Tab yet), then by Tab.
        for (bool keyboard : {false, true}) {
            Converter->MPGBox->setFocus(Qt::MouseFocusReason);
            const QImage unfocused = Look(Converter->Button1);
            if (keyboard) {
                Converter->distance->setFocus(Qt::MouseFocusReason);
                QTest::keyClick(Converter->distance, Qt::Key_Tab);
            } else {
                Converter->Button1->setFocus(Qt::MouseFocusReason);
            }
            QVERIFY(Converter->Button1->hasFocus());
            QCOMPARE(Converter->testAttribute(Qt::WA_KeyboardFocusChange), keyboard);
            QVERIFY2(Look(Converter->Button1) != unfocused,
                     keyboard ? "Convert after Tab looks as when it has no focus"
                              : "Convert after a click looks as when it has no focus");
        }
    }
};

VANTOREL_QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
