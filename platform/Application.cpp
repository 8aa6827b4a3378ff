#include "Application.h"

#include "Accessibility.h"
#include "Desktop.h"
#include "Form.h"
#include "Locale.h"
#include "MessageText.h"
#include "core/Errors.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QResource>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QWidget>
#include <QtEndian>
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

// The pixels the build embedded beside the picture at `path`, already
// decoded (see resources/CMakeLists.txt): the width and the height, then the
// premultiplied ARGB pixels, all 32-bit little-endian. Null when there are
// none or they do not fit their size.
QImage EmbeddedPixels(const QString& path) {
    const QResource resource(path + QStringLiteral(".pixels"));
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression ||
        resource.size() < 8)
        return {};
    const auto* bytes = reinterpret_cast<const uchar*>(resource.data());
    const quint32 width = qFromLittleEndian<quint32>(bytes);
    const quint32 height = qFromLittleEndian<quint32>(bytes + 4);
    if (width == 0 || height == 0 || width > 1024 || height > 1024 ||
        static_cast<quint64>(resource.size()) != 8 + quint64(width) * height * 4)
        return {};
    QImage image(static_cast<int>(width), static_cast<int>(height),
                 QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    const uchar* pixel = bytes + 8;
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x, pixel += 4)
            row[x] = qFromLittleEndian<quint32>(pixel);
    }
    return image;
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

// The text the platform gives a standard OK button ("OK", "&OK", ...),
// taken from a button box told to give its buttons no icons, so that no
// icon is looked up for it.
QString StandardOkText() {
    QDialogButtonBox probe;
    probe.setStyleSheet(QStringLiteral("* { dialogbuttonbox-buttons-have-icons: 0; }"));
    const QPushButton* ok = probe.addButton(QDialogButtonBox::Ok);
    return ok ? ok->text() : QStringLiteral("OK");
}

} // namespace

QIcon FusionOkIcon() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    // Later Qt versions give Fusion's buttons other pictures than these;
    // there Qt makes the button itself.
    return {};
#else
    QIcon icon;
    for (int size : {16, 32, 128}) {
        const QImage image = ReadPng(
            QStringLiteral(":/qt-project.org/styles/commonstyle/images/standardbutton-ok-%1.png")
                .arg(size));
        if (image.isNull())
            return {};
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
#endif
}

// Qt's standard button asks the style for its icon, and Fusion reads its
// pictures by file name, which loads every image-format plugin installed
// (GIF, ICO, JPEG, ...) to let them claim the file: about half a megabyte,
// at the first box. So where the icon is known (Fusion without a themed
// icon) or not shown at all, the button is made here with the same text and
// the same icon; elsewhere Qt makes it.
QAbstractButton* AddOkButton(QMessageBox& box) {
    const bool withIcon =
        box.style()->styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons, nullptr, &box);
    QIcon icon;
    if (withIcon) {
        // The program's own proxy style (which marks the focus) draws
        // controls only; the icons are its base style's.
        const QStyle* style = box.style();
        while (const auto* proxy = qobject_cast<const QProxyStyle*>(style))
            style = proxy->baseStyle();
        const bool fusion =
            style && style->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0;
        const bool themed =
            !QIcon::themeName().isEmpty() && QIcon::hasThemeIcon(QStringLiteral("dialog-ok"));
        if (fusion && !themed)
            icon = FusionOkIcon();
        if (icon.isNull())
            return box.addButton(QMessageBox::Ok);
    }
    QPushButton* ok = box.addButton(StandardOkText(), QMessageBox::AcceptRole);
    ok->setIcon(icon);
    return ok;
}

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
    // show it from their first frame (Qt's own title bar on Wayland too).
    // Its pixels come embedded, already decoded; without them the PNG is
    // read with Qt's built-in reader alone.
    if (!iconPath.isEmpty()) {
        QImage icon = EmbeddedPixels(iconPath);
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

void TApplication::HandleException(std::exception_ptr error) {
    std::string message;
    vantorel::ConvertError::Span quoted;
    try {
        std::rethrow_exception(error);
    } catch (const vantorel::ConvertError& e) {
        // Its message names the user's text, which may be megabytes long:
        // the box shows that text shortened, and stays quick and readable.
        message = e.DisplayMessage();
        quoted = e.DisplayTextSpan();
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "Unknown error";
    }
    ShowUncaughtError(message, quoted.start, quoted.length);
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
                form->SetEnabled(false);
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
