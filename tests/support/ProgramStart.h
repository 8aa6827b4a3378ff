#pragma once

// The program's own start-up, for the Qt tests of its windows and its shell:
// the number settings, the application object and the windows, created by
// the shell as the program creates them, with the boxes recorded instead of
// shown unless asked. The test program's main() has made the Qt application
// (VANTOREL_QTEST_MAIN).

#include "QtTestSupport.h"
#include "app/Shell.h"
#include "core/NumberText.h"
#include "forms/Convunit.h"
#include "platform/Application.h"
#include "platform/Locale.h"

#include <QLocale>
#include <QTest>
#include <memory>

namespace testing_support {

class ProgramStart {
public:
    struct Options {
        // The title comes from the executable's name.
        QString executable = QStringLiteral("/usr/bin/vantorel");
        QString icon;
        // The program's own by default: the user's locale.
        vantorel::DecimalSeparatorSource separator = &platform::ApplyUserLocale;
        // The message boxes are recorded (`boxes`) unless they are to be
        // shown for real.
        bool realBoxes = false;
    };

    // The windows exist; none is shown.
    void StartProgram(const Options& options) {
        vantorel::SetDecimalSeparatorSource(options.separator);
        vantorel::LoadNumberSettings();
        app = std::make_unique<platform::TApplication>(options.icon, options.executable);
        boxes = RecordingBoxes();
        if (!options.realBoxes)
            app->SetMessageBoxes(&boxes);
        app::CreateWindows(*app);
    }

    // Shows the main window as the program does when the launcher asks
    // for nothing, and waits for its activation.
    void ShowMainWindow() {
        app::ShowMainWindow(*Converter, platform::ShowRequest::Normal);
        QVERIFY(QTest::qWaitForWindowActive(Converter));
    }

    // Both windows go with the application object; the number settings and
    // the default locale are the C ones again.
    void StopProgram() {
        app.reset();
        vantorel::SetDecimalSeparatorSource(nullptr);
        vantorel::LoadNumberSettings();
        QLocale::setDefault(QLocale::c());
    }

    std::unique_ptr<platform::TApplication> app;
    RecordingBoxes boxes;
};

} // namespace testing_support
