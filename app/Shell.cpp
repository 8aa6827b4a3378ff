#include "Shell.h"

#include "core/Errors.h"
#include "core/NumberText.h"
#include "forms/Convunit.h"
#include "forms/Unit2.h"
#include "platform/Locale.h"
#include "platform/compat/MmapThreshold.h"
#include "platform/desktop/DisplayCheck.h"

#include <QGuiApplication>

namespace app {

void ShowMainWindow(platform::TForm& mainForm, platform::ShowRequest request) {
    switch (request) {
    case platform::ShowRequest::Maximised:
        mainForm.showMaximized();
        return;
    case platform::ShowRequest::MinimisedNoActivate:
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

platform::ErrorWording ErrorMessage(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const vantorel::ConvertError& e) {
        // Its message names the user's text, which may be megabytes long:
        // the box shows that text shortened, and stays quick and readable.
        const vantorel::ConvertError::Span quoted = e.DisplayTextSpan();
        return {e.DisplayMessage(), quoted.start, quoted.length};
    } catch (...) {
        return {platform::ErrorMessage(std::current_exception())};
    }
}

void CreateWindows(platform::TApplication& application) {
    application.SetErrorMessages(&ErrorMessage);
    application.SetSettingsChangeHandler([] { vantorel::LoadNumberSettings(); });
    // The main window first, then the About window, hidden.
    application.CreateForm(Converter);
    application.CreateForm(Form2);
}

int RunProgram(int& argc, char** argv) {
    platform::GiveLargeBlocksBack(); // before Qt starts its threads
    // The Qt application; where Qt can open no display, the program says
    // why and ends with status 2 instead of Qt's abort.
    platform::NoDisplayExit noDisplay(argc, argv);
    platform::QtApplication qt(argc, argv);
    noDisplay.Release();

    // The number settings, then the application object (title and icon)
    // and its windows.
    QGuiApplication::setDesktopFileName(QStringLiteral("vantorel"));
    vantorel::SetDecimalSeparatorSource(&platform::ApplyUserLocale);
    vantorel::LoadNumberSettings();
    platform::TApplication application(QStringLiteral(":/vantorel/MAINICON.png"));
    CreateWindows(application);

    ShowMainWindow(*Converter, platform::LauncherShowRequest());
    return application.Run();
    // The application object is destroyed before the Qt application, and
    // takes both windows with it.
}

} // namespace app
