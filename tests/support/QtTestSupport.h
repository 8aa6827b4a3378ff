#pragma once

// Helpers shared by every Qt Test program: recorded and answered message
// boxes, and main() with the form layer's own Qt application.

#include "platform/Application.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

// The control of `form` that the layout calls `name`, of kind T, or null:
// for tests that walk a layout's controls by their names.
template <class T> T* ControlNamed(const QWidget* form, const QString& name) {
    return form->findChild<T*>(name, Qt::FindDirectChildrenOnly);
}

// Records every box instead of showing it; `onShow` runs while the box would
// be up, to look at the windows at that moment.
class RecordingBoxes : public platform::MessageBoxes {
public:
    void Show(const platform::MessageBoxRequest& request) override {
        shown.push_back(request);
        if (onShow)
            onShow(request);
    }
    std::vector<platform::MessageBoxRequest> shown;
    std::function<void(const platform::MessageBoxRequest&)> onShow;
};

// What a real modal box looked like when the test answered it.
struct ModalSeen {
    bool seen = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    bool mainWindowEnabled = true;
    bool closedByKey = false;
    QRect geometry; // the box's client area on the screen
};

// The box came up and the user closed it with a key: the error icon, one
// button, this caption and text. Call through QVERIFY_ERROR_BOX so that a
// mismatch ends the calling test.
inline void VerifyErrorBox(const ModalSeen& seen, const QString& title, const QString& text) {
    QVERIFY(seen.seen);
    QVERIFY(seen.closedByKey);
    QCOMPARE(seen.title, title);
    QCOMPARE(seen.text, text);
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.buttons, 1);
}
#define QVERIFY_ERROR_BOX(seen, title, text)                                                       \
    do {                                                                                           \
        VerifyErrorBox(seen, title, text);                                                         \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

// Waits, from the event loop, for a modal box to come up; records it and
// answers it with `key`. Call before the action that opens the box.
inline void AnswerNextModal(ModalSeen& seen, Qt::Key key, QWidget* mainWindow = nullptr) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QPointer<QWidget> main = mainWindow;
    QObject::connect(timer, &QTimer::timeout, timer,
                     [&seen, key, main, timer, attempts = 0]() mutable {
                         QWidget* modal = QApplication::activeModalWidget();
                         if (!modal) {
                             if (++attempts >= 500) {
                                 timer->stop();
                                 timer->deleteLater();
                             }
                             return;
                         }
                         timer->stop();
                         timer->deleteLater();
                         seen.seen = true;
                         seen.title = modal->windowTitle();
                         seen.geometry = modal->geometry();
                         if (main)
                             seen.mainWindowEnabled = main->isEnabled();
                         if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                             seen.text = box->text();
                             seen.icon = box->icon();
                             seen.buttons = static_cast<int>(box->buttons().size());
                         }
                         QPointer<QWidget> answered = modal;
                         QTest::keyClick(modal, key);
                         seen.closedByKey = !answered || !answered->isVisible();
                         // A box that did not close on the key is closed here so that the
                         // test fails on its checks instead of hanging.
                         if (!seen.closedByKey)
                             answered->close();
                     });
    timer->start();
}

} // namespace testing_support

// A test program's main(): the layer's own QApplication, so that its
// safety net and settings-change notice are part of what is tested.
#define VANTOREL_QTEST_MAIN(TestClass)                                                             \
    int main(int argc, char** argv) {                                                              \
        platform::QtApplication app(argc, argv);                                                   \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
