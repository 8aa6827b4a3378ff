#include "Application.h"

#include "Accessibility.h"
#include "Form.h"
#include "Locale.h"
#include "MessageText.h"
#include "compat/DecodedIcon.h"
#include "compat/FittedMessageBox.h"
#include "compat/OkButton.h"
#include "compat/PngReader.h"
#include "desktop/Desktop.h"

#include <QEvent>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <algorithm>

namespace platform {

namespace {
TApplication* current = nullptr;

void ToUncaughtErrorBox(std::exception_ptr error) {
    if (current)
        current->HandleException(error);
}

// Ends the program once the main form has accepted a close (its title bar,
// system menu, Alt+F4), whatever other windows show.
class QuitWhenClosed : public QObject {
public:
    explicit QuitWhenClosed(QWidget* form) : QObject(form) { form->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Close || watched != parent() || handling_)
            return false;
        // The form answers first (CloseQuery); the event is not delivered
        // a second time.
        handling_ = true;
        watched->event(event);
        handling_ = false;
        if (event->isAccepted())
            QCoreApplication::exit(0);
        return true;
    }

private:
    bool handling_ = false;
};

} // namespace

ShowRequest LauncherShowRequest() {
    return ShowRequest::Normal;
}

QString ApplicationTitleFromPath(const QString& path, const QLocale& locale) {
    // The file name up to its first '.'.
    const QString name = QFileInfo(path).baseName();
    if (name.isEmpty())
        return name;
    // The first character (a whole code point) keeps its case.
    const qsizetype firstLength = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    // Qt lower-cases by ICU's rules for the locale: Unicode's SpecialCasing
    // (Turkish and Azerbaijani i, Lithuanian's kept dot, the final sigma).
    // The title is worked out only for the first uncaught-error box, so
    // ICU's start costs nothing on the way to the first frame.
    QString title = name.left(firstLength) + locale.toLower(name.mid(firstLength));
    // At most 255 characters, never splitting a surrogate pair.
    qsizetype units = 0;
    for (int characters = 0; units < title.size() && characters < 255; ++characters)
        units += title.at(units).isHighSurrogate() && units + 1 < title.size() ? 2 : 1;
    title.truncate(units);
    return title;
}

std::string UncaughtErrorText(const std::string& message) {
    std::string text = message;
    // Compared as a byte: the last byte of a multi-byte UTF-8 character is
    // above 0x7F and so sorts after "." as well.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.'))
        text += '.';
    return text;
}

// --- QtMessageBoxes ----------------------------------------------------------

namespace {

// The box belongs to the window that was active (else the main window): it
// is transient for it, stacked and placed with it. Minimising the box on its
// own presses OK, as its only answer; minimised with its owner, it comes
// back with it.
void AttachBoxToOwner(QMessageBox& box, QWidget* active) {
    QWidget* owner = active;
    if (!owner && TApplication::Current())
        owner = TApplication::Current()->MainForm();
    QPointer<QMessageBox> guarded = &box;
    AttachToOwnerAtShow(&box, owner, [guarded] {
        if (!guarded)
            return;
        if (QAbstractButton* ok = guarded->escapeButton())
            ok->click();
        else
            guarded->done(QMessageBox::Ok);
    });
}

} // namespace

QtMessageBoxes::QtMessageBoxes() = default;
QtMessageBoxes::~QtMessageBoxes() = default;

namespace {

std::unique_ptr<QMessageBox> MakeBox() {
    auto box = std::make_unique<FittedMessageBox>(QMessageBox::Critical, QString(), QString(),
                                                  QMessageBox::NoButton);
    QAbstractButton* ok = AddOkButton(*box);
    box->setWindowModality(Qt::ApplicationModal);
    if (auto* push = qobject_cast<QPushButton*>(ok))
        box->setDefaultButton(push);
    box->setEscapeButton(ok);
    box->setTextFormat(Qt::PlainText);
    return box;
}

} // namespace

void QtMessageBoxes::Show(const MessageBoxRequest& request) {
    std::unique_ptr<QMessageBox> occasional;
    QMessageBox* box = nullptr;
    if (box_ && box_->isVisible()) {
        occasional = MakeBox();
        box = occasional.get();
    } else {
        if (!box_)
            box_ = MakeBox();
        box = box_.get();
    }
    box->setWindowTitle(QString::fromStdString(request.title));
    // The user's text keeps its own direction inside the sentence, which
    // reads left to right whatever that text holds; a screen reader is
    // given the message as it stands, without the marks that do that.
    box->setText(WithIsolatedPart(request.text, request.quotedStart, request.quotedLength));
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
        label->setAccessibleName(request.quotedLength > 0 ? QString::fromStdString(request.text)
                                                          : QString());
    // Without an owner window QDialog centres the box on the screen. When
    // it closes, the window that was active gets the activation back, as
    // the user would expect of a box that belongs to it.
    QPointer<QWidget> active = QApplication::activeWindow();
    AttachBoxToOwner(*box, active);
    box->exec();
    if (active && active->isVisible() && active->isEnabled())
        active->activateWindow();
}

void MessageDialog(const std::string& title, const std::string& text) {
    if (current) {
        current->MessageDialog(title, text);
        return;
    }
    QtMessageBoxes().Show({title, text});
}

// --- QtApplication ------------------------------------------------------------

namespace {
// Before the application object exists: Qt reads the rounding policy when it
// sets up its screens. Rounded down, the device pixel ratio is a whole
// number (1 up to 191 ppi, 2 from 192 ppi) and Qt raises the logical dots
// per inch by what is left over, so 120 ppi is ratio 1 at 120 logical dpi.
// Windows rescaled from the logical dpi come out at the same size in device
// pixels as with a fractional ratio, drawn without fractional scaling, and
// windows kept at their design pixels are exact. The user's
// QT_SCALE_FACTOR_ROUNDING_POLICY or QT_SCALE_FACTOR still win; the forms
// cope with a fractional ratio too.
int& BeforeApplication(int& argc) {
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::Floor);
    return argc;
}
} // namespace

QtApplication::QtApplication(int& argc, char** argv) : QApplication(BeforeApplication(argc), argv) {
    InstallAccessibility();
    Desktop::Current().WatchWindows(*this);
}

QtApplication::~QtApplication() = default;

bool QtApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleEscaped(std::current_exception());
        return false;
    }
}

bool QtApplication::event(QEvent* event) {
    if (event->type() == QEvent::LocaleChange && current)
        InvokeHandler([] { current->SettingsChanged(); });
    return QApplication::event(event);
}

// --- TApplication ------------------------------------------------------------

TApplication::TApplication(const QString& iconPath, const QString& executablePath) {
    // The title is worked out when it is first needed (it captions only the
    // uncaught-error box), not on the way to the first frame.
    executablePath_ = executablePath;
    // The icon is there before any window is: the windows and the task bar
    // show it from their first frame (the title bar Qt draws itself too).
    // Its pixels come embedded, already decoded; without them the PNG is
    // read with Qt's built-in reader alone.
    if (!iconPath.isEmpty()) {
        QImage icon = EmbeddedPixels(iconPath); // see compat/DecodedIcon.h
        if (icon.isNull())
            icon = ReadPng(iconPath);
        if (!icon.isNull())
            QApplication::setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    }
    current = this;
    SetEscapedErrorSink(&ToUncaughtErrorBox);
}

TApplication::~TApplication() {
    // Later forms first: the main form goes last.
    while (!forms_.empty()) {
        auto entry = std::move(forms_.back());
        forms_.pop_back();
        entry.first.reset();
        if (entry.second)
            entry.second();
    }
    if (current == this) {
        current = nullptr;
        SetEscapedErrorSink(nullptr);
    }
}

const QString& TApplication::Title() const {
    if (!title_) {
        title_ = ApplicationTitleFromPath(
            executablePath_.isEmpty() ? QCoreApplication::applicationFilePath() : executablePath_,
            CaseLocale());
    }
    return *title_;
}

TApplication* TApplication::Current() {
    return current;
}

void TApplication::Adopt(std::unique_ptr<TForm> form, std::function<void()> forget) {
    if (forms_.empty()) {
        form->setAttribute(Qt::WA_QuitOnClose, true);
        new QuitWhenClosed(form.get());
    } else {
        form->setAttribute(Qt::WA_QuitOnClose, false); // only the main form ends the program
    }
    // Every later form belongs to the main form.
    if (!forms_.empty())
        form->SetOwner(MainForm());
    forms_.emplace_back(std::move(form), std::move(forget));
}

TForm* TApplication::MainForm() const {
    return forms_.empty() ? nullptr : forms_.front().first.get();
}

int TApplication::Run() {
    return QApplication::exec();
}

std::string ErrorMessage(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

void TApplication::SetErrorMessages(ErrorMessages messages) {
    errorMessages_ = std::move(messages);
}

void TApplication::HandleException(std::exception_ptr error) {
    const ErrorWording wording =
        errorMessages_ ? errorMessages_(error) : ErrorWording{ErrorMessage(error)};
    ShowUncaughtError(wording.message, wording.quotedStart, wording.quotedLength);
}

void TApplication::ShowUncaughtError(const std::string& message, std::size_t quotedStart,
                                     std::size_t quotedLength) {
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    const std::string text = UncaughtErrorText(message);

    QPointer<QWidget> active = QApplication::activeWindow();
    QPointer<QWidget> activeFocus = active ? active->focusWidget() : nullptr;

    std::vector<QPointer<QWidget>> disabled;
    {
        SilentFocus silent;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || !w->isEnabled() || w->windowType() == Qt::Desktop)
                continue;
            if (auto* form = qobject_cast<TForm*>(w))
                form->SetEnabledKeepingFocus(false);
            else
                w->setEnabled(false);
            disabled.emplace_back(w);
        }
    }

    Boxes().Show({Title().toStdString(), text, quotedStart, quotedLength});

    SilentFocus silent;
    for (const QPointer<QWidget>& w : disabled) {
        if (!w)
            continue;
        if (auto* form = qobject_cast<TForm*>(w.data()))
            form->SetEnabledKeepingFocus(true);
        else
            w->setEnabled(true);
    }
    if (active && active->isVisible()) {
        if (activeFocus && !qobject_cast<TForm*>(active.data()) && activeFocus->isEnabled())
            activeFocus->setFocus(Qt::ActiveWindowFocusReason);
        active->activateWindow();
    }
}

void TApplication::MessageDialog(const std::string& title, const std::string& text) {
    Boxes().Show({title, text});
}

void TApplication::SetMessageBoxes(MessageBoxes* boxes) {
    boxes_ = boxes;
}

MessageBoxes& TApplication::Boxes() {
    return boxes_ ? *boxes_ : realBoxes_;
}

void TApplication::SetSettingsChangeHandler(Handler handler) {
    settingsChanged_ = std::move(handler);
}

void TApplication::SettingsChanged() {
    if (settingsChanged_)
        settingsChanged_();
}

} // namespace platform
