#pragma once

// The application shell: the start-up order and the launcher's show request.

#include "platform/Application.h"
#include "platform/Form.h"

#include <exception>
#include <string>

namespace app {

// Shows the main window as the launcher asked: maximised, or as only a
// minimised task-bar entry until the user restores it, or else normally.
void ShowMainWindow(platform::TForm& mainForm, platform::ShowRequest request);

// The message of an error for the uncaught-error box: a conversion error's
// shortened display message with the place of the user's text in it, else
// the form layer's wording.
platform::ErrorWording ErrorMessage(std::exception_ptr error);

// Start-up after the application object exists: the program's wording of
// its errors goes to the application object, the settings-change notice
// re-reads the number settings, then the main window is created, then the
// About window (hidden).
void CreateWindows(platform::TApplication& application);

// The whole program: start-up, the message loop, shutdown. Returns the exit
// code.
int RunProgram(int& argc, char** argv);

} // namespace app
