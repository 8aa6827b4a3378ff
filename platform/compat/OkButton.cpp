#include "OkButton.h"

#include "PngReader.h"

#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPixmap>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>

namespace platform {

namespace {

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
}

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
        // Later Qt versions give Fusion's buttons other pictures than these;
        // there Qt makes the button itself.
        if (fusion && !themed && QT_VERSION < QT_VERSION_CHECK(6, 5, 0))
            icon = FusionOkIcon();
        if (icon.isNull())
            return box.addButton(QMessageBox::Ok);
    }
    QPushButton* ok = box.addButton(StandardOkText(), QMessageBox::AcceptRole);
    ok->setIcon(icon);
    return ok;
}

} // namespace platform
