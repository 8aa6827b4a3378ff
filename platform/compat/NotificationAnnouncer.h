#pragma once

// Before Qt 6.8 there is no QAccessibleAnnouncementEvent: a window cannot
// ask a screen reader to say something without moving the focus. This shows
// what is said as a notification of the window instead, which Orca 43 speaks
// as "notification" and the text (the Orca test hears it). Installed only
// below Qt 6.8 (Accessibility.cpp's Announce); delete this file, its .cpp
// and that branch once the oldest Qt the program builds with is 6.8.

#include <QString>

class QWidget;

namespace platform {

// Has screen readers told `message` as a notification of `window`.
void AnnounceAsNotification(QWidget& window, const QString& message);

} // namespace platform
