// The smallest honest Qt Widgets program: one top-level QWidget holding one
// QLabel. run.sh compares Vantorel's start-up time and memory against it, so
// it is built with the same compiler, flags and build type as the program.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Bare window"), &window));
    window.show();
    return app.exec();
}
