// Where the windows open on a screen of any size: centred, frame included,
// and with the title bar inside the screen's free area even where a window
// is larger than the screen. Run on offscreen screens of 640 x 480 and
// 800 x 600 logical pixels at 96 and 192 dpi (tests/forms/CMakeLists.txt);
// the placement itself is checked with window-manager frames too.

#include "ProgramStart.h"
#include "forms/Convunit.h"
#include "forms/Unit2.h"
#include "platform/Placement.h"

#include <QScreen>

namespace {

// Where a frame of `frame` round a client area at `client` lies.
QRect Framed(const QRect& client, const QMargins& frame) {
    return client.marginsAdded(frame);
}

// The window manager's frame, title bar included, stays inside `area`
// where it fits; where not, it starts at the area's left and top edges.
QString Misplaced(const QRect& area, const QRect& window) {
    const bool fitsAcross = window.width() <= area.width();
    const bool fitsDown = window.height() <= area.height();
    const bool across = fitsAcross ? window.left() >= area.left() && window.right() <= area.right()
                                   : window.left() == area.left();
    const bool down = fitsDown ? window.top() >= area.top() && window.bottom() <= area.bottom()
                               : window.top() == area.top();
    if (across && down)
        return {};
    return QString("window %1,%2 %3x%4 in area %5,%6 %7x%8")
        .arg(window.x())
        .arg(window.y())
        .arg(window.width())
        .arg(window.height())
        .arg(area.x())
        .arg(area.y())
        .arg(area.width())
        .arg(area.height());
}

} // namespace

class TestPlacement : public QObject, private testing_support::ProgramStart {
    Q_OBJECT

private slots:
    void cleanup() { StopProgram(); }

    // The placement for window-manager frames: the sizes of the main
    // window and of About at 96 and 192 dpi (About doubled there), with
    // openbox's frame (measured: 1 px borders, a 22 px title bar at 96 dpi
    // and 33 px at 192 dpi), on both small screens and a large one with a
    // panel at the top.
    void centredWithItsFrame_data() {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QSize>("size");
        const QMargins frame96(1, 22, 1, 1), frame192(1, 33, 1, 1);
        const QRect small(0, 0, 640, 480), medium(0, 0, 800, 600), panel(0, 32, 1280, 992);
        const struct {
            const char* name;
            QSize size;
            QMargins frame;
        } windows[] = {
            {"main 96", {211, 231}, frame96},         {"About 96", {225, 328}, frame96},
            {"main 192", {421, 462}, frame192},       {"About 192", {450, 656}, frame192},
            {"wider than any", {1400, 300}, frame96}, {"exactly the area", {638, 457}, frame96}};
        for (const auto& w : windows) {
            for (const auto& [screen, area] :
                 {std::pair{"640x480", small}, {"800x600", medium}, {"panel", panel}})
                QTest::newRow(qPrintable(QString("%1 on %2").arg(w.name, screen)))
                    << area << w.frame << w.size;
        }
    }
    void centredWithItsFrame() {
        QFETCH(QRect, area);
        QFETCH(QMargins, frame);
        QFETCH(QSize, size);
        const QRect client(platform::CentredOnScreen(area, frame, size), size);
        const QRect window = Framed(client, frame);
        const QString misplaced = Misplaced(area, window);
        QVERIFY2(misplaced.isEmpty(), qPrintable(misplaced));
        // Centred where it fits: as much room on either side, to a pixel.
        if (window.height() <= area.height())
            QVERIFY(qAbs((window.top() - area.top()) - (area.bottom() - window.bottom())) <= 1);
        if (window.width() <= area.width())
            QVERIFY(qAbs((window.left() - area.left()) - (area.right() - window.right())) <= 1);
    }

    // The real windows on this run's screen (offscreen: no frame).
    void windowsOpenOnTheScreen() {
        StartProgram({});
        ShowMainWindow();
        const QRect area = Converter->screen()->availableGeometry();
        QString misplaced = Misplaced(area, Converter->frameGeometry());
        QVERIFY2(misplaced.isEmpty(), qPrintable("main window: " + misplaced));
        Converter->Button3Click();
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
        misplaced = Misplaced(area, Form2->frameGeometry());
        QVERIFY2(misplaced.isEmpty(), qPrintable("About: " + misplaced));
        qInfo("screen %dx%d, main window %dx%d at %d,%d, About %dx%d at %d,%d", area.width(),
              area.height(), Converter->width(), Converter->height(), Converter->x(),
              Converter->y(), Form2->width(), Form2->height(), Form2->x(), Form2->y());
        Form2->close();
    }
};

VANTOREL_QTEST_MAIN(TestPlacement)
#include "tst_placement.moc"
