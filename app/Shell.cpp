#include "Shell.h"

#include "core/NumberText.h"
#include "forms/Convunit.h"
#include "forms/Unit2.h"

#include <QGuiApplication>
#include <QLocale>
#include <cstdio>
#include <cstdlib>

namespace shell {

namespace {

bool IsSet(const char* value) {
    return value && *value;
}

// "de_DE.UTF-8@euro" -> "de_DE"
std::string LocaleBaseName(const std::string& name) {
    return name.substr(0, name.find_first_of(".@"));
}

} // namespace

std::string UserDecimalSeparator() {
    std::string name;
    for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* value = std::getenv(variable);
        if (IsSet(value)) {
            name = value;
            break;
        }
    }
    const std::string base = LocaleBaseName(name);
    const bool plain = base.empty() || base == "C" || base == "POSIX";
    const QLocale locale = plain ? QLocale::c() : QLocale(QString::fromStdString(base));
    QLocale::setDefault(locale);
    const QString point = locale.decimalPoint();
    return point.isEmpty() ? std::string(".") : point.toStdString();
}

void ShowMainWindow(platform::TForm& mainForm, platform::ShowRequest request) {
    switch (request) {
    case platform::ShowRequest::Maximized:
        mainForm.showMaximized();
        return;
    case platform::ShowRequest::MinimizedNoActivate:
        // Only a minimised task-bar entry; the window's first activation,
        // and with it the focus in the first box, waits for the restore.
        mainForm.setAttribute(Qt::WA_ShowWithoutActivating, true);
        mainForm.showMinimized();
        return;
    case platform::ShowRequest::Normal:
        break;
    }
    mainForm.show();
}

void CreateWindows(platform::TApplication& application) {
    application.SetSettingsChangeHandler([] { vantorel::LoadNumberSettings(); });
    // The main window first, then the About window, hidden.
    application.CreateForm(Converter);
    application.CreateForm(Form2);
}

int RunProgram(int& argc, char** argv) {
    // Qt aborts when no platform opens; say why and stop first.
    const DisplayCheck display =
        CheckDisplay(DisplayEnvironment::FromProcess(argc, argv), DisplayProbes::Real());
    if (!display.reachable) {
        std::fputs(NoDisplayMessage(display).c_str(), stderr);
        return 2;
    }

    // 1. Platform initialisation, then the number settings.
    platform::Platform qt(argc, argv);
    ReleaseDisplayProbes();
    QGuiApplication::setDesktopFileName(QStringLiteral("vantorel"));
    vantorel::SetDecimalSeparatorSource(&UserDecimalSeparator);
    vantorel::LoadNumberSettings();

    // The application object: title and icon.
    platform::TApplication application(QStringLiteral(":/vantorel/MAINICON.png"));
    CreateWindows(application);

    // 4. Run.
    ShowMainWindow(*Converter, platform::LauncherShowRequest());
    return application.Run();
    // 5. The application object goes first and takes both windows with it.
}

} // namespace shell
