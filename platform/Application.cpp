#include "Application.h"

#include "Accessibility.h"
#include "Desktop.h"
#include "Form.h"
#include "core/Errors.h"

#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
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

// A PNG read by Qt's built-in reader alone. Reading a file by name the usual
// way (QPixmap, or QImageReader guessing the format) first loads every
// image-format plugin installed (JPEG, GIF, ICO, ...) to let them claim it,
// which costs memory and start-up time for nothing.
QImage ReadPng(const QString& path) {
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

// A message box that never grows wider than three quarters of its screen's
// free area, so that its frame always fits and the screen keeps a margin. Qt
// alone lets a box with a long line grow to 800 pixels on a 1280-pixel
// screen and to the whole width of an 800-pixel one, frame not counted. The
// text's width is capped instead: Qt sizes the box from it and wraps the
// text; what it cannot wrap is cut on the right.
class FittedMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        CapTextWidth();
        QMessageBox::showEvent(event); // lays the box out and fixes its size
    }

private:
    void CapTextWidth() {
        const QScreen* s = screen();
        auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (!s || !label)
            return;
        int beside = 0; // what the row needs beside the text: margins, icon, gap
        if (const QLayout* grid = layout()) {
            const QMargins margins = grid->contentsMargins();
            beside += margins.left() + margins.right() +
                      std::max(0, style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing));
        }
        if (const auto* icon = findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label")))
            beside += icon->sizeHint().width() + 16;
        const int limit = s->availableGeometry().width() * 3 / 4;
        label->setMaximumWidth(std::max(limit - beside, limit / 2));
    }
};
} // namespace

ShowRequest LauncherShowRequest() {
    return ShowRequest::Normal;
}

QString ApplicationTitleFromPath(const QString& path) {
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    if (name.isEmpty())
        return name;
    // The first character (a whole code point) keeps its case.
    const qsizetype firstLength = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    QString title = name.left(firstLength) + QLocale().toLower(name.mid(firstLength));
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
        if (QAbstractButton* ok = guarded->button(QMessageBox::Ok))
            ok->click();
        else
            guarded->done(QMessageBox::Ok);
    });
}

} // namespace

void QtMessageBoxes::Show(const MessageBoxRequest& request) {
    FittedMessageBox box(QMessageBox::Critical, QString::fromStdString(request.title),
                         QString::fromStdString(request.text), QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    // Without an owner window QDialog centres the box on the screen. When
    // it closes, the window that was active gets the activation back, as
    // the user would expect of a box that belongs to it.
    QPointer<QWidget> active = QApplication::activeWindow();
    AttachBoxToOwner(box, active);
    box.exec();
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

// --- Platform ----------------------------------------------------------------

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

Platform::Platform(int& argc, char** argv) : QApplication(BeforeApplication(argc), argv) {
    InstallAccessibility();
}

Platform::~Platform() = default;

bool Platform::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleEscaped(std::current_exception());
        return false;
    }
}

bool Platform::event(QEvent* event) {
    if (event->type() == QEvent::LocaleChange && current)
        InvokeHandler([] { current->SettingsChanged(); });
    return QApplication::event(event);
}

// --- TApplication ------------------------------------------------------------

TApplication::TApplication(const QString& iconPath, const QString& executablePath) {
    title_ = ApplicationTitleFromPath(
        executablePath.isEmpty() ? QCoreApplication::applicationFilePath() : executablePath);
    // The icon is read once the event loop runs, after the main window has
    // been shown: reading a PNG loads Qt's image-format plugins, which would
    // otherwise delay the first sight of the window.
    if (!iconPath.isEmpty()) {
        QTimer::singleShot(0, qApp, [iconPath] {
            const QImage icon = ReadPng(iconPath);
            if (!icon.isNull())
                QApplication::setWindowIcon(QIcon(QPixmap::fromImage(icon)));
        });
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

void TApplication::HandleException(std::exception_ptr error) {
    std::string message;
    try {
        std::rethrow_exception(error);
    } catch (const vantorel::ConvertError& e) {
        // Its message names the user's text, which may be megabytes long:
        // the box shows that text shortened, and stays quick and readable.
        message = e.DisplayMessage();
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "Unknown error";
    }
    ShowUncaughtError(message);
}

void TApplication::ShowUncaughtError(const std::string& message) {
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
                form->SetEnabled(false);
            else
                w->setEnabled(false);
            disabled.emplace_back(w);
        }
    }

    Boxes().Show({Title().toStdString(), text});

    SilentFocus silent;
    for (const QPointer<QWidget>& w : disabled) {
        if (!w)
            continue;
        if (auto* form = qobject_cast<TForm*>(w.data()))
            form->SetEnabled(true);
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
