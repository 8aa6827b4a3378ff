#pragma once

// The application object and what surrounds the message loop: the Qt
// application itself (QtApplication), the forms it owns, the title, the icon, the
// central box for errors that escape an event handler, and message boxes.

#include "Controls.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QMessageBox;

namespace platform {

class TForm;

// How the launcher asked for the main window to be shown.
enum class ShowRequest {
    Normal,
    Maximised,           // open maximised
    MinimisedNoActivate, // only a minimised task-bar entry until restored
};

// The show request this process was started with. Desktop launchers on Linux
// (freedesktop desktop entries, shells) have no way to pass one, so this is
// always Normal here.
ShowRequest LauncherShowRequest();

// The title derived from an executable's path: the file name without its
// directory, cut at its first ".", every character after the first lower-cased
// the way `locale` lower-cases (QLocale::toLower: ICU's rules for the
// locale, Turkish dotless i among them), at most 255 characters.
// "FUEL.EXE" gives "Fuel", "/x/MyConv.Exe" gives "Myconv".
QString ApplicationTitleFromPath(const QString& path, const QLocale& locale = QLocale());

// The text of the uncaught-error box for an error's message: a full stop is
// added when the message is not empty and its last character sorts after ".".
std::string UncaughtErrorText(const std::string& message);

// An error's message for the uncaught-error box: what() of a std::exception,
// "Unknown error" for anything else.
std::string ErrorMessage(std::exception_ptr error);

// An error's message for the uncaught-error box, with the part of it (bytes)
// that quotes the user's own text, if any: that part is shown set apart in
// its own writing direction (WithIsolatedPart). None when `quotedLength` is 0.
struct ErrorWording {
    std::string message;
    std::size_t quotedStart = 0;
    std::size_t quotedLength = 0;
};

// --- Message boxes -----------------------------------------------------------

// A box with the error icon and a single OK button.
struct MessageBoxRequest {
    std::string title; // UTF-8
    std::string text;  // UTF-8
    // The part of `text` (bytes) that quotes the user's own text, shown set
    // apart in its own writing direction (WithIsolatedPart); none when
    // `quotedLength` is 0.
    std::size_t quotedStart = 0;
    std::size_t quotedLength = 0;
};

// Every modal box goes through one of these, so tests can record or answer
// boxes without running a nested event loop.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Shows a modal box with a single OK button, which Enter and Escape both
    // press, and returns once it is closed.
    virtual void Show(const MessageBoxRequest& request) = 0;
};

// Real boxes: an application-modal QMessageBox without an owner window,
// centred on the screen. One box serves every request, made at the first
// and kept until this object goes: a box made and destroyed per request
// leaves some memory behind in Qt each time. A box asked for while that one
// is showing is made for the occasion.
class QtMessageBoxes final : public MessageBoxes {
public:
    QtMessageBoxes();
    ~QtMessageBoxes() override;
    QtMessageBoxes(const QtMessageBoxes&) = delete;
    QtMessageBoxes& operator=(const QtMessageBoxes&) = delete;

    void Show(const MessageBoxRequest& request) override;

private:
    std::unique_ptr<QMessageBox> box_;
};

// A modal box through the application object's boxes, or a real box when
// there is no application object.
void MessageDialog(const std::string& title, const std::string& text);

// --- The Qt application ------------------------------------------------------

// The one QApplication of the process. As a safety
// net it catches whatever escapes an event's delivery and shows it in the
// uncaught-error box, and it passes the system's settings-change notice
// (QEvent::LocaleChange posted to the application) to the TApplication.
class QtApplication : public QApplication {
    Q_OBJECT
public:
    // Sets Qt's high-DPI rounding policy to whole device pixel ratios before
    // the application starts (see Application.cpp).
    QtApplication(int& argc, char** argv);
    ~QtApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

protected:
    bool event(QEvent* event) override;
};

// --- The application object --------------------------------------------------

class TApplication {
public:
    // Needs the QtApplication (or any QApplication) to exist. Computes the title
    // from `executablePath` (the running executable when empty) and sets the
    // application icon from `iconPath` when that picture exists.
    explicit TApplication(const QString& iconPath = {}, const QString& executablePath = {});
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // The application object of the process, or null.
    static TApplication* Current();

    // Worked out from the executable's path the first time it is asked for,
    // lower-cased by the user's case rules (CaseLocale).
    const QString& Title() const;

    // Creates a form of class T, points `global` at it and keeps it until the
    // application object is destroyed (then `global` becomes null). The first
    // form created is the main form: closing it ends the program.
    template <class T> T* CreateForm(T*& global) {
        auto form = std::make_unique<T>();
        T* raw = form.get();
        global = raw;
        Adopt(std::move(form), [&global] { global = nullptr; });
        return raw;
    }

    TForm* MainForm() const;

    // Runs the message loop until the program is told to end.
    int Run();

    // How the application words its own errors for the uncaught-error box;
    // unset, ErrorMessage() does (quoting nothing).
    using ErrorMessages = std::function<ErrorWording(std::exception_ptr)>;
    void SetErrorMessages(ErrorMessages messages);

    // The central handling of an error that escaped an event handler: its
    // message, by the application's wording, in the uncaught-error box.
    void HandleException(std::exception_ptr error);
    // Releases the mouse, disables the program's windows, shows the message
    // (with its full stop) in a modal box captioned with the title, then
    // re-enables the windows and re-activates the window that was active,
    // with its focused control.
    // `quotedStart` and `quotedLength` mark the part of `message` (bytes)
    // that quotes the user's text, if any (MessageBoxRequest).
    void ShowUncaughtError(const std::string& message, std::size_t quotedStart = 0,
                           std::size_t quotedLength = 0);

    // A modal box with the given title, error icon and a single OK button.
    void MessageDialog(const std::string& title, const std::string& text);

    // Where boxes go; null restores the real ones. Not owned.
    void SetMessageBoxes(MessageBoxes* boxes);
    MessageBoxes& Boxes();

    // Runs when the system says its settings changed.
    void SetSettingsChangeHandler(Handler handler);
    void SettingsChanged();

private:
    void Adopt(std::unique_ptr<TForm> form, std::function<void()> forget);

    QString executablePath_;
    mutable std::optional<QString> title_;
    std::vector<std::pair<std::unique_ptr<TForm>, std::function<void()>>> forms_;
    QtMessageBoxes realBoxes_;
    MessageBoxes* boxes_ = nullptr;
    Handler settingsChanged_;
    ErrorMessages errorMessages_;
};

} // namespace platform
