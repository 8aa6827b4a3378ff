#pragma once

// The application shell: the start-up order and the launcher's show request.

#include "platform/Application.h"
#include "platform/Form.h"

namespace app {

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

} // namespace app
