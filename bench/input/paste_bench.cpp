// A huge paste, and many "Error" boxes, with the real windows: how long the
// event loop is held up and how much memory the program keeps.
//
//   vantorel_paste_bench --paste BYTES [--repetitions N]
//     Another process (this program with --own-clipboard BYTES) owns the
//     clipboard with BYTES letters, as an editor would after a copy. With the
//     focus in the distance box, the benchmark times:
//       - Qt's own reading of that text from the clipboard (the peer: what a
//         paste cannot do without), median of N;
//       - the paste (Ctrl+V delivered to the box) until it returns, and until
//         the box has been repainted;
//       - then, with the focus still in the box, the event loop's answer:
//         the longest time the loop was held up in 3 s left alone (a 10 ms
//         timer's largest lateness; the caret blinks in that time, which
//         repaints the box), and the time until the effect of a key
//         ("x"), of Tab and of Enter (the uncaught-error box) is painted,
//         medians of N;
//       - the resident memory (RSS) idle before the paste, after it, after
//         Enter's box, and after the box's text is set short again.
//   vantorel_paste_bench --boxes N
//     Shows N "Error" boxes (an invalid number converted, each box closed as
//     soon as it has been painted) and prints the RSS after the first box,
//     after 100 and then every 500, and the growth per box from the 100th on.
//
// Needs a real display (bench/input/paste.sh runs it under Xvfb and openbox).

#include "app/Shell.h"
#include "core/NumberText.h"
#include "forms/Convunit.h"
#include "forms/Unit2.h"
#include "platform/Application.h"
#include "platform/compat/MmapThreshold.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProcess>
#include <QStyleHints>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

double RssMegabytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void Settle(int rounds = 20) {
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Stops the clock once a paint of the watched kind has been flushed: a paint
// of `widget`, or of any message box when `widget` is null. A message box is
// then closed as OK would.
class PaintWatch : public QObject {
public:
    QElapsedTimer clock;
    QWidget* widget = nullptr;
    bool done = false;
    qint64 elapsedNs = 0;

    void Start(QWidget* w) {
        widget = w;
        done = false;
        stopping_ = false;
        clock.start();
    }
    // Milliseconds until the paint, -1 when none came within 60 s.
    double Wait() {
        QElapsedTimer limit;
        limit.start();
        while (!done && limit.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            50);
        clock.invalidate();
        Settle();
        return done ? elapsedNs / 1e6 : -1;
    }

    // Paints of this widget, counted whatever the clock does.
    QWidget* counted = nullptr;
    int paints = 0;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && counted && watched == counted)
            ++paints;
        if (done || stopping_ || event->type() != QEvent::Paint || !clock.isValid())
            return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w)
            return false;
        const bool box = qobject_cast<QMessageBox*>(w->window()) != nullptr;
        if (widget ? w != widget : !box)
            return false;
        stopping_ = true;
        QTimer::singleShot(0, this, [this, box] {
            elapsedNs = clock.nsecsElapsed();
            done = true;
            if (box) {
                if (auto* b = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                    b->done(QMessageBox::Ok);
            }
        });
        return false;
    }

private:
    bool stopping_ = false;
};

void PostKey(QWidget* to, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, key, modifiers, text));
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, key, modifiers, text));
}

// The longest time the loop was held up over `ms` milliseconds: how late a
// 10 ms timer fired at worst.
double LongestHoldUp(int ms) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 worst = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, now - last - 10'000'000);
        last = now;
    });
    last = clock.nsecsElapsed();
    tick.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    tick.stop();
    return std::max<qint64>(worst, 0) / 1e6;
}

void StartWindows(platform::TApplication& application) {
    vantorel::LoadNumberSettings();
    app::CreateWindows(application);
    Converter->show();
    Converter->activateWindow();
    // Active, as a window the user works in: only then does the caret blink.
    QElapsedTimer limit;
    limit.start();
    while (!Converter->isActiveWindow() && limit.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    Settle(50);
}

int OwnClipboard(std::size_t size) {
    QGuiApplication::clipboard()->setText(QString(qsizetype(size), QLatin1Char('a')));
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec(); // until killed
}

int Paste(std::size_t size, int repetitions, const char* self) {
    QProcess owner;
    owner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    owner.start(QString::fromLocal8Bit(self), {"--own-clipboard", QString::number(size)});
    if (!owner.waitForReadyRead(60000)) {
        std::fprintf(stderr, "the clipboard's owner did not start\n");
        return 1;
    }
    owner.readAll();

    platform::TApplication application;
    StartWindows(application);
    PaintWatch watch;
    qApp->installEventFilter(&watch);
    platform::TEdit* box = Converter->distance;
    box->setFocus(Qt::TabFocusReason);
    Settle(50);
    const double idle = RssMegabytes();

    std::vector<double> reads;
    for (int r = 0; r < repetitions; ++r) {
        QElapsedTimer t;
        t.start();
        const qsizetype got = QGuiApplication::clipboard()->text().size();
        reads.push_back(t.nsecsElapsed() / 1e6);
        if (got != qsizetype(size)) {
            std::fprintf(stderr, "read %lld characters from the clipboard, not %zu\n",
                         static_cast<long long>(got), size);
            return 1;
        }
        Settle();
    }
    Settle(50);
    const double afterReads = RssMegabytes();

    // The paste: Ctrl+V as the window system delivers it.
    box->selectAll();
    Settle();
    QElapsedTimer paste;
    paste.start();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
    QCoreApplication::sendEvent(box, &press);
    const double pasteMs = paste.nsecsElapsed() / 1e6;
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
    QCoreApplication::sendEvent(box, &release);
    watch.Start(box);
    const double pastePaintedMs = pasteMs + watch.Wait();
    const qsizetype taken = box->text().size();
    Settle(50);
    const double afterPaste = RssMegabytes();

    watch.counted = box;
    watch.paints = 0;
    const double holdUp = LongestHoldUp(3000);
    const int idlePaints = watch.paints;
    const bool active = Converter->isActiveWindow() && box->hasFocus();
    const int flashMs = QGuiApplication::styleHints()->cursorFlashTime();
    watch.counted = nullptr;
    std::vector<double> keys, tabs, enters;
    for (int r = 0; r < repetitions; ++r) {
        box->setFocus(Qt::TabFocusReason);
        box->end(false);
        Settle();
        watch.Start(box);
        PostKey(box, Qt::Key_X, {}, QStringLiteral("x"));
        keys.push_back(watch.Wait());
        box->backspace();
        Settle();

        watch.Start(Converter->Button1);
        PostKey(box, Qt::Key_Tab, {}, {});
        tabs.push_back(watch.Wait());
        box->setFocus(Qt::TabFocusReason);
        Settle();

        // The distance holds letters: Enter ends in the uncaught-error box.
        FromMPG = true;
        Converter->MPGBox->WriteText("30");
        Settle();
        watch.Start(nullptr);
        PostKey(box, Qt::Key_Return, {}, QStringLiteral("\r"));
        enters.push_back(watch.Wait());
    }
    Settle(50);
    const double afterEnter = RssMegabytes();
    box->WriteText("100");
    Settle(50);
    const double afterShort = RssMegabytes();

    std::printf("clipboard: %zu letters, taken by the box: %lld\n", size,
                static_cast<long long>(taken));
    std::printf("%-58s %10.1f\n", "Qt reading the clipboard, ms (median)", Median(reads));
    std::printf("%-58s %10.1f\n", "paste (Ctrl+V) until it returns, ms", pasteMs);
    std::printf("%-58s %10.1f\n", "paste until the box is repainted, ms", pastePaintedMs);
    std::printf("%-58s %10.1f\n", "longest hold-up of the loop in 3 s after, ms", holdUp);
    std::printf("%-58s %10d\n", "  repaints of the box in those 3 s (the caret's blinks)",
                idlePaints);
    std::printf("  (window active with the focus in the box: %s; caret flash time %d ms)\n",
                active ? "yes" : "no", flashMs);
    std::printf("%-58s %10.1f\n", "key 'x' until painted, ms (median)", Median(keys));
    std::printf("%-58s %10.1f\n", "Tab until the next control is painted, ms (median)",
                Median(tabs));
    std::printf("%-58s %10.1f\n", "Enter until the error box is painted, ms (median)",
                Median(enters));
    std::printf("%-58s %10.1f\n", "RSS idle, MB", idle);
    std::printf("%-58s %10.1f\n", "RSS after Qt's reads of the clipboard, MB", afterReads);
    std::printf("%-58s %10.1f\n", "RSS after the paste, MB", afterPaste);
    std::printf("%-58s %10.1f\n", "RSS after the Enters and their boxes, MB", afterEnter);
    std::printf("%-58s %10.1f\n", "RSS after the box is set short again, MB", afterShort);
    owner.kill();
    owner.waitForFinished();
    return 0;
}

int Boxes(int count) {
    platform::TApplication application;
    StartWindows(application);
    PaintWatch watch;
    qApp->installEventFilter(&watch);
    Converter->MPGBox->WriteText("a"); // not a number: the "Error" box
    Converter->MPGBox->setFocus(Qt::TabFocusReason);
    Settle();
    double at100 = 0;
    for (int i = 1; i <= count; ++i) {
        FromMPG = true;
        watch.Start(nullptr);
        PostKey(Converter->MPGBox, Qt::Key_Return, {}, QStringLiteral("\r"));
        if (watch.Wait() < 0) {
            std::fprintf(stderr, "box %d never came\n", i);
            return 1;
        }
        if (i == 1 || i == 100 || i % 500 == 0) {
            Settle(10);
            const double rss = RssMegabytes();
            if (i == 100)
                at100 = rss;
            std::printf("after %5d boxes: RSS %7.2f MB\n", i, rss);
            std::fflush(stdout);
        }
    }
    if (count > 100)
        std::printf("growth from the 100th box on: %.2f kB per box\n",
                    (RssMegabytes() - at100) * 1024.0 / (count - 100));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::size_t pasteSize = 0, ownSize = 0;
    int boxes = 0;
    int repetitions = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--paste") == 0 && i + 1 < argc)
            pasteSize = std::strtoul(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--own-clipboard") == 0 && i + 1 < argc)
            ownSize = std::strtoul(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--boxes") == 0 && i + 1 < argc)
            boxes = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--repetitions") == 0 && i + 1 < argc)
            repetitions = std::max(1, std::atoi(argv[++i]));
    }
    // As the program starts (app::RunProgram); PASTE_BENCH_ALLOCATOR=glibc
    // leaves glibc's allocator as it comes, for the figures without it.
    const char* allocator = std::getenv("PASTE_BENCH_ALLOCATOR");
    if (!allocator || std::strcmp(allocator, "glibc") != 0)
        platform::GiveLargeBlocksBack();
    platform::QtApplication qt(argc, argv);
    if (ownSize)
        return OwnClipboard(ownSize);
    if (pasteSize)
        return Paste(pasteSize, repetitions, argv[0]);
    if (boxes > 0)
        return Boxes(boxes);
    std::fprintf(stderr, "usage: %s --paste BYTES [--repetitions N] | --boxes N\n", argv[0]);
    return 2;
}
