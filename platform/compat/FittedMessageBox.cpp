#include "FittedMessageBox.h"

#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QStyle>
#include <algorithm>

namespace platform {

void FittedMessageBox::showEvent(QShowEvent* event) {
    CapTextWidth();
    QMessageBox::showEvent(event); // lays the box out and fixes its size
}

void FittedMessageBox::CapTextWidth() {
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

} // namespace platform
