// How long Enter takes to bring the program's answer when a box holds a huge
// text, against the same path with a short text, in the same run.
//
// The real windows are built as the program builds them. For each case a box
// gets its text (outside the timing: that is Qt holding the pasted text), the
// window settles, and a Return key press and release are posted to the box
// that has the focus, as the window system delivers a key. The clock stops
// once the answer has been painted: the first paint of the message box (the
// "Error" dialog or the uncaught-error box), or of the cost label for a
// converted value. The box is then closed as OK would close it.
//
// Usage: vantorel_input_bench [--size BYTES] [--repetitions N] [--case NAME]
//                             [--trace] [--hold-ms MS]
// Prints one line per case: the medians for the huge and the short text in
// milliseconds, their ratio, and the median time Qt takes to repaint the box
// once while it holds the huge text (measured before the Enter), which is
// Qt's own cost of showing that text and comes with any repaint of the box.

#include "app/Shell.h"
#include "core/NumberText.h"
#include "forms/Convunit.h"
#include "forms/Unit2.h"
#include "platform/Application.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMetaEnum>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Case {
    const char* name;
    vantorel::Box box;
    bool fromMPG;
    // The huge text is `fill` repeated up to the size, then `tail`.
    char fill;
    const char* tail;
    // The short text that takes the same path.
    const char* peer;
    bool answerIsBox; // a message box, or else a converted value
};

const Case cases[] = {
    {"MPGBox digits (overflow box)", vantorel::Box::MPGBox, true, '1', "", "1E39", true},
    {"MPGBox letters (Error dialog)", vantorel::Box::MPGBox, true, 'a', "", "a", true},
    {"MPGBox zeros then 30 (converts)", vantorel::Box::MPGBox, true, '0', "30", "30", false},
    {"Decibelbox digits (overflow box)", vantorel::Box::Decibelbox, false, '1', "", "1E39", true},
    {"Decibelbox letters (Error dialog)", vantorel::Box::Decibelbox, false, 'a', "", "a", true},
    {"pplitre digits (error box)", vantorel::Box::pplitre, true, '1', "", "1E5000", true},
    {"pplitre letters (error box)", vantorel::Box::pplitre, true, 'a', "", "a", true},
    {"distance digits (error box)", vantorel::Box::distance, true, '1', "", "1E5000", true},
    {"distance letters (error box)", vantorel::Box::distance, true, 'a', "", "a", true},
};

// Waits for the first paint of the answer after the Enter, then stops the
// clock once that paint has been flushed, and closes a message box.
class AnswerWatch : public QObject {
public:
    QElapsedTimer clock;
    bool expectBox = true;
    bool done = false;
    qint64 elapsedNs = 0;

    bool trace = false;
    int holdMs = 0; // how long a box stays up before it is closed

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (trace && clock.isValid() && !done &&
            (watched->isWidgetType() || event->type() == QEvent::Timer)) {
            QRect area;
            if (event->type() == QEvent::Paint)
                area = static_cast<QPaintEvent*>(event)->rect();
            std::fprintf(stderr, "%9.3f ms  %-24s %s %d,%d %dx%d\n", clock.nsecsElapsed() / 1e6,
                         watched->isWidgetType() ? watched->objectName().toUtf8().constData()
                                                 : watched->metaObject()->className(),
                         QEvent::staticMetaObject.enumerator(0).valueToKey(event->type()), area.x(),
                         area.y(), area.width(), area.height());
        }
        if (done || stopping_ || event->type() != QEvent::Paint || !clock.isValid())
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            return false;
        const bool answer = expectBox ? qobject_cast<QMessageBox*>(widget->window()) != nullptr
                                      : widget == Converter->Price;
        if (!answer)
            return false;
        stopping_ = true;
        // Runs once the paint that has just begun is on the screen.
        QTimer::singleShot(0, this, [this] {
            elapsedNs = clock.nsecsElapsed();
            QTimer::singleShot(holdMs, this, [this] {
                done = true;
                stopping_ = false;
                if (QWidget* modal = QApplication::activeModalWidget()) {
                    if (auto* box = qobject_cast<QMessageBox*>(modal))
                        box->done(QMessageBox::Ok);
                }
            });
        });
        return false;
    }

private:
    bool stopping_ = false;
};

void Settle() {
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// One measurement in milliseconds; negative when the answer never came.
// `repaintMs`, when given, gets the time of one synchronous repaint of the
// box holding the text, before the Enter: what Qt spends each time it draws
// that box (at every blink of its caret, for one).
double Measure(AnswerWatch& watch, const Case& c, const std::string& text,
               double* repaintMs = nullptr) {
    Converter->MPGBox->WriteText(c.box == vantorel::Box::MPGBox ? "" : "30");
    Converter->Decibelbox->WriteText(c.box == vantorel::Box::Decibelbox ? "" : "  9.42");
    Converter->pplitre->WriteText("69.9");
    Converter->distance->WriteText("100");
    Converter->Price->SetCaption("0");
    platform::TEdit* box = Converter->BoxControl(c.box);
    box->setFocus(Qt::ActiveWindowFocusReason);
    box->WriteText(text);
    FromMPG = c.fromMPG;
    Settle();
    if (repaintMs) {
        QElapsedTimer paint;
        paint.start();
        box->repaint();
        *repaintMs = paint.nsecsElapsed() / 1e6;
        Settle();
    }

    watch.expectBox = c.answerIsBox;
    watch.done = false;
    watch.clock.start();
    QCoreApplication::postEvent(box, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, {}, "\r"));
    QCoreApplication::postEvent(box, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, {}, "\r"));
    QElapsedTimer limit;
    limit.start();
    while (!watch.done && limit.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    const double ms = watch.done ? watch.elapsedNs / 1e6 : -1;
    watch.clock.invalidate();
    // The box closes from the timer above; let it go before the next run.
    Settle();
    box->WriteText("");
    Settle();
    return ms;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    std::size_t size = 1 << 20;
    int repetitions = 5;
    const char* only = nullptr;
    bool trace = false; // every event a widget gets while the clock runs, on stderr
    int holdMs = 0;     // keeps each box up this long, to look at it
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc)
            size = std::strtoul(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--repetitions") == 0 && i + 1 < argc)
            repetitions = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--case") == 0 && i + 1 < argc)
            only = argv[++i];
        else if (std::strcmp(argv[i], "--trace") == 0)
            trace = true;
        else if (std::strcmp(argv[i], "--hold-ms") == 0 && i + 1 < argc)
            holdMs = std::max(0, std::atoi(argv[++i]));
    }

    platform::QtApplication qt(argc, argv);
    vantorel::LoadNumberSettings();
    platform::TApplication application;
    app::CreateWindows(application);
    Converter->show();
    Converter->activateWindow();
    Settle();

    AnswerWatch watch;
    watch.trace = trace;
    watch.holdMs = holdMs;
    qApp->installEventFilter(&watch);

    std::printf("%-36s %10s %10s %8s %12s\n", "case", "huge ms", "short ms", "ratio",
                "box paint ms");
    for (const Case& c : cases) {
        if (only && !std::strstr(c.name, only))
            continue;
        std::string huge(size - std::strlen(c.tail), c.fill);
        huge += c.tail;
        std::vector<double> big, small, paints;
        double paintMs = 0;
        for (int r = 0; r < repetitions; ++r) {
            // Interleaved, so that both see the same machine.
            if (r % 2) {
                small.push_back(Measure(watch, c, c.peer));
                big.push_back(Measure(watch, c, huge, &paintMs));
            } else {
                big.push_back(Measure(watch, c, huge, &paintMs));
                small.push_back(Measure(watch, c, c.peer));
            }
            paints.push_back(paintMs);
        }
        const bool missing =
            std::any_of(big.begin(), big.end(), [](double v) { return v < 0; }) ||
            std::any_of(small.begin(), small.end(), [](double v) { return v < 0; });
        if (missing) {
            std::printf("%-36s no answer within 120 s\n", c.name);
            continue;
        }
        const double b = Median(big), s = Median(small);
        std::printf("%-36s %10.2f %10.2f %8.2f %12.2f\n", c.name, b, s, b / s, Median(paints));
        std::fflush(stdout);
    }
    return 0;
}
