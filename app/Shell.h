#pragma once

// The application shell: start-up order, the user's decimal separator, the
// launcher's show request and the no-display check.

#include "DisplayCheck.h"
#include "platform/Application.h"
#include "platform/Form.h"

#include <string>

namespace shell {

// The user's decimal separator, from Qt's locale data for the locale named by
// LC_ALL, else LC_NUMERIC, else LANG (the first that is set and not empty).
// QLocale::system() is read once per process and would miss a change, so the
// variables are read here each time. "C", "POSIX", an unknown or a missing
// name give ".". The default QLocale is reset to that locale first.
std::string UserDecimalSeparator();

// Shows the main window as the launcher asked: maximised, or as only a
// minimised task-bar entry until the user restores it, or else normally.
void ShowMainWindow(platform::TForm& mainForm, platform::ShowRequest request);

// Start-up after the application object exists: the settings-change notice
// re-reads the number settings, then the main window is created, then the
// About window (hidden).
void CreateWindows(platform::TApplication& application);

// The whole program: start-up, the message loop, shutdown. Returns the exit
// code.
int RunProgram(int& argc, char** argv);

} // namespace shell
