// What the program reads from its session: the user's locale, and why no
// display could be opened (the display check, with made-up and with real
// probes).

#include "GeneratedLocales.h"
#include "QtTestSupport.h"
#include "platform/Application.h"
#include "platform/Locale.h"
#include "platform/compat/MmapThreshold.h"
#include "platform/desktop/DisplayCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QLocale>
#include <QPluginLoader>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <map>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Through Qt's own functions, which take the lock Qt's readers take: Qt
// Test's watchdog thread reads the environment as each test function starts.
void SetOrUnset(const char* name, const QString& value) {
    // A null string removes the variable, while an empty one that is not null sets it to an empty
    // value. The rows depend on that difference: `unset` takes the first branch and "" the second.
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value.toUtf8());
}

const QString unset; // a null QString: the variable is not set

} // namespace

class TestSession : public QObject {
    Q_OBJECT

    testing_support::GeneratedLocales generated_;
    QString notGenerated_; // why the C library's locales could not be made

private slots:
    void initTestCase() {
        notGenerated_ = generated_.Generate({"de_DE", "en_GB", "fr_FR", "en_US"});
    }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void userDecimalSeparator_data() {
        QTest::addColumn<QString>("lcAll");
        QTest::addColumn<QString>("lcNumeric");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("locale");
        QTest::newRow("nothing set") << unset << unset << unset << "."
                                     << "C";
        QTest::newRow("LANG German") << unset << unset << "de_DE.UTF-8"
                                     << ","
                                     << "de_DE";
        QTest::newRow("LANG British") << unset << unset << "en_GB.UTF-8"
                                      << "."
                                      << "en_GB";
        QTest::newRow("LC_NUMERIC over LANG") << unset << "fr_FR.UTF-8"
                                              << "en_GB.UTF-8"
                                              << ","
                                              << "fr_FR";
        QTest::newRow("LC_ALL over the rest") << "en_US.UTF-8"
                                              << "de_DE.UTF-8"
                                              << "de_DE"
                                              << "."
                                              << "en_US";
        QTest::newRow("empty LC_ALL is not set") << ""
                                                 << "de_DE.UTF-8" << unset << ","
                                                 << "de_DE";
        QTest::newRow("C") << "C"
                           << "de_DE" << unset << "."
                           << "C";
        QTest::newRow("C.UTF-8") << "C.UTF-8" << unset << unset << "."
                                 << "C";
        QTest::newRow("POSIX") << unset << unset << "POSIX"
                               << "."
                               << "C";
        QTest::newRow("modifier") << unset << unset << "de_DE.UTF-8@euro"
                                  << ","
                                  << "de_DE";
        // The separator is the C library's: none for a locale it does not
        // have (here de_DE in ISO 8859-1), whatever Qt's data says.
        QTest::newRow("not generated") << unset << unset << "de_DE"
                                       << "."
                                       << "de_DE";
        QTest::newRow("unknown name") << unset << unset << "xx_YY"
                                      << "."
                                      << "C";
    }
    void userDecimalSeparator() {
        QFETCH(QString, lcAll);
        QFETCH(QString, lcNumeric);
        QFETCH(QString, lang);
        QFETCH(QString, separator);
        QFETCH(QString, locale);
        QVERIFY2(notGenerated_.isEmpty(), qPrintable(notGenerated_));
        SetOrUnset("LC_ALL", lcAll);
        SetOrUnset("LC_NUMERIC", lcNumeric);
        SetOrUnset("LANG", lang);
        QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
        QCOMPARE(QString::fromStdString(platform::ApplyUserLocale()), separator);
        QCOMPARE(QLocale().name(), locale); // the default locale was reset first
    }

    // The title is lower-cased by the user's case rules (LC_CTYPE), not by
    // the locale numbers are written in.
    void titleFollowsTheCaseLocale_data() {
        QTest::addColumn<QString>("lcAll");
        QTest::addColumn<QString>("lcCtype");
        QTest::addColumn<QString>("lcNumeric");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("title");
        QTest::newRow("Turkish numbers") << unset << unset << "tr_TR.UTF-8"
                                         << "en_GB.UTF-8"
                                         << "Mileage";
        QTest::newRow("Turkish case rules")
            << unset << "tr_TR.UTF-8" << unset << "en_GB.UTF-8" << QString::fromUtf8("Mıleage");
        QTest::newRow("Turkish LANG")
            << unset << unset << unset << "tr_TR.UTF-8" << QString::fromUtf8("Mıleage");
        QTest::newRow("LC_ALL over LC_CTYPE") << "en_GB.UTF-8"
                                              << "tr_TR.UTF-8" << unset << unset << "Mileage";
    }
    void titleFollowsTheCaseLocale() {
        QFETCH(QString, lcAll);
        QFETCH(QString, lcCtype);
        QFETCH(QString, lcNumeric);
        QFETCH(QString, lang);
        QFETCH(QString, title);
        SetOrUnset("LC_ALL", lcAll);
        SetOrUnset("LC_CTYPE", lcCtype);
        SetOrUnset("LC_NUMERIC", lcNumeric);
        SetOrUnset("LANG", lang);
        platform::ApplyUserLocale(); // as the program starts
        const platform::TApplication application({}, QStringLiteral("/opt/MILEAGE"));
        QCOMPARE(application.Title(), title);
        SetOrUnset("LC_CTYPE", unset);
    }

    // After the program's start-up a block of megabytes is a mapping of its
    // own, given back when freed, even once a larger block has been freed
    // (which raises glibc's own threshold to that block's size).
    void largeBlocksGoBackToTheSystem() {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("AddressSanitizer allocates with an allocator of its own");
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
        QSKIP("AddressSanitizer allocates with an allocator of its own");
#endif
#endif
        platform::GiveLargeBlocksBack();
        static void* volatile sink = nullptr;
        sink = std::malloc(16 << 20);
        std::memset(sink, 1, 16 << 20);
        std::free(sink);
        const std::size_t before = mallinfo2().hblkhd;
        sink = std::malloc(4 << 20);
        const std::size_t during = mallinfo2().hblkhd;
        std::free(sink);
        QVERIFY2(during >= before + (4 << 20),
                 qPrintable(QString("mapped: %1 bytes, then %2").arg(before).arg(during)));
        QCOMPARE(mallinfo2().hblkhd, before);
    }

    // What Qt would try, fed with made-up probe answers: each row names
    // the environment, what is installed and what answers, and whether a
    // window can open. "xcb"/"wayland" in `installed`, "x" (the X server)
    // and "wl" (the compositor) in `answering`.
    void checkDisplay_data() {
        // The values in a row must follow the order and types of these columns. That is why a
        // single answer is written QStringList{"x"}: a bare "x" would arrive as a QString.
        QTest::addColumn<QString>("qpa");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("wayland");
        QTest::addColumn<QString>("session");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QStringList>("answering");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("reason");
        const QStringList both{"xcb", "wayland"}, xcbOnly{"xcb"}, none;
        const QStringList all{"x", "wl"};
        // Plugins and servers are all available here, yet the result is false: with no variable
        // naming a display and no session type, there is nothing to try.
        QTest::newRow("nothing set")
            << unset << unset << unset << unset << both << all << false << "DISPLAY is not set";
        QTest::newRow("empty variables")
            << unset << ""
            << "" << unset << both << all << false << "WAYLAND_DISPLAY is not set";
        QTest::newRow("X server there") << unset << ":0" << unset << unset << both << none << false
                                        << "DISPLAY=:0: no X server answers";
        QTest::newRow("X server answers")
            << unset << ":0" << unset << unset << xcbOnly << QStringList{"x"} << true << "";
        // The compositor would answer, but neither WAYLAND_DISPLAY nor the session type points to
        // it, so it must not rescue the dead X display.
        QTest::newRow("DISPLAY=:97, nothing there")
            << unset << ":97" << unset << unset << both << QStringList{"wl"} << false
            << "DISPLAY=:97: no X server answers";
        QTest::newRow("compositor answers")
            << unset << unset << "wayland-1" << unset << both << QStringList{"wl"} << true << "";
        QTest::newRow("no compositor at WAYLAND_DISPLAY")
            << unset << unset << "wayland-1" << unset << both << QStringList{"x"} << false
            << "WAYLAND_DISPLAY=wayland-1: no Wayland compositor listens at /run/user/7/wayland-1";
        // The X server would answer too, but DISPLAY is unset, so there is no fallback and the
        // missing plugin is reported.
        QTest::newRow("no wayland plugin, no DISPLAY")
            << unset << unset << "wayland-1" << unset << xcbOnly << all << false
            << "Qt's Wayland platform plugin is not installed (qt6-wayland)";
        // Success through the fallback must leave no reasons behind, not even the one about the
        // missing Wayland plugin.
        QTest::newRow("no wayland plugin: falls back to X")
            << unset << ":0"
            << "wayland-1" << unset << xcbOnly << all << true << "";
        QTest::newRow("dead compositor: falls back to X")
            << unset << ":0"
            << "wayland-1" << unset << both << QStringList{"x"} << true << "";
        QTest::newRow("both dead")
            << unset << ":0"
            << "wayland-1" << unset << both << none << false << "no Wayland compositor listens";
        // The session type alone is enough to try Wayland. With no name given, the socket is
        // wayland-0 in the runtime directory.
        QTest::newRow("Wayland session, default socket")
            << unset << unset << unset << "wayland" << both << QStringList{"wl"} << true << "";
        // Nothing answers in this row and it still succeeds: a connection already handed over must
        // not depend on the compositor probe.
        QTest::newRow("connection handed over (WAYLAND_SOCKET)")
            << unset << unset << "wayland-1"
            << "socket" << both << none << true << "";
        QTest::newRow("X11 session ignores the Wayland socket")
            << unset << unset << unset << "x11" << both << all << false << "DISPLAY is not set";
        QTest::newRow("no xcb plugin") << unset << ":0" << unset << unset << none << all << false
                                       << "Qt's xcb platform plugin is not installed";
        // With a platform named explicitly the check has to let it pass, even though no plugin is
        // installed and nothing answers.
        QTest::newRow("explicit platform is Qt's business")
            << "offscreen" << unset << unset << unset << none << none << true << "";
    }
    void checkDisplay() {
        QFETCH(QString, qpa);
        QFETCH(QString, display);
        QFETCH(QString, wayland);
        QFETCH(QString, session);
        QFETCH(QStringList, installed);
        QFETCH(QStringList, answering);
        QFETCH(bool, reachable);
        QFETCH(QString, reason);
        // The environment below holds bare pointers into these arrays, so they are named locals
        // that live until the check has run. Temporaries would leave the pointers dangling.
        const QByteArray q = qpa.toUtf8(), d = display.toUtf8(), w = wayland.toUtf8(),
                         t = session.toUtf8();
        // Whether a variable is set must be read from the QString: toUtf8() turns a null string
        // into an empty array, whose constData() is not null. So `unset` becomes nullptr and "" a
        // pointer to an empty string.
        auto text = [](const QString& value, const QByteArray& bytes) {
            return value.isNull() ? nullptr : bytes.constData();
        };
        platform::DisplayEnvironment env;
        env.qpaPlatform = text(qpa, q);
        env.display = text(display, d);
        env.waylandDisplay = text(wayland, w);
        // "socket" in the session column: a connection handed over in
        // WAYLAND_SOCKET, in a Wayland session.
        const bool handedOver = session == "socket";
        // The word "socket" is only a marker of this table and never reaches the check, which sees
        // "wayland" here and a descriptor number in the next field.
        env.sessionType = handedOver ? "wayland" : text(session, t);
        env.waylandSocket = handedOver ? "3" : nullptr;
        env.runtimeDir = "/run/user/7";
        // The two server probes note each call here, with the prefix "x " or "wl ", so the end of
        // the test can judge what was asked as well as the result.
        QStringList tried;
        platform::DisplayProbes probes;
        probes.pluginInstalled = [&](const std::string& plugin) {
            return installed.contains(QString::fromStdString(plugin));
        };
        probes.xServerAnswers = [&](const std::string& name) {
            tried << "x " + QString::fromStdString(name);
            return answering.contains("x");
        };
        probes.compositorAnswers = [&](const std::string& path) {
            tried << "wl " + QString::fromStdString(path);
            return answering.contains("wl");
        };
        const platform::DisplayCheck check = platform::CheckDisplay(env, probes);
        QCOMPARE(check.reachable, reachable);
        // Only a part of the text has to match, so a row can name one reason out of several, as
        // "both dead" does. An empty expected reason matches anything, which is why reachable rows
        // get the stricter check below.
        QVERIFY2(QString::fromStdString(check.reasons).contains(reason), check.reasons.c_str());
        if (reachable)
            QVERIFY(check.reasons.empty());
        // Only what Qt would try is tried: the socket named, the default
        // "wayland-0" in a Wayland session, and the X display as given.
        for (const QString& probe : tried) {
            // For DISPLAY=:0 the allowed entries are "x :0" and the two socket paths. Neither the
            // order of the calls nor their number is checked, and a row that probes nothing
            // passes.
            QVERIFY2(probe == "x " + display || probe == "wl /run/user/7/wayland-1" ||
                         probe == "wl /run/user/7/wayland-0",
                     qPrintable(probe));
        }
    }

    // A plain name is joined to the runtime directory, a null name becomes wayland-0, and an
    // absolute path stands without any directory. A relative name with a null or empty directory
    // has no path, which is reported as an empty string.
    void waylandSocketPath() {
        QCOMPARE(platform::WaylandSocketPath("wayland-1", "/run/user/7"), "/run/user/7/wayland-1");
        QCOMPARE(platform::WaylandSocketPath(nullptr, "/run/user/7"), "/run/user/7/wayland-0");
        QCOMPARE(platform::WaylandSocketPath("/tmp/w/sock", nullptr), "/tmp/w/sock");
        QCOMPARE(platform::WaylandSocketPath("wayland-1", nullptr), "");
        QCOMPARE(platform::WaylandSocketPath("wayland-1", ""), "");
    }

    // The display check's plugin file names are the files whose metadata
    // gives Qt the platform keys "xcb" and "wayland": a Qt that renames them
    // fails here, not silently in the check.
    void pluginFilesAreQts() {
        const QDir folder(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                          QStringLiteral("/platforms"));
        std::map<QString, QString> fileOfKey;
        for (const QFileInfo& file : folder.entryInfoList({QStringLiteral("*.so")}, QDir::Files)) {
            const QJsonArray keys = QPluginLoader(file.absoluteFilePath())
                                        .metaData()
                                        .value(QStringLiteral("MetaData"))
                                        .toObject()
                                        .value(QStringLiteral("Keys"))
                                        .toArray();
            for (const QJsonValue& key : keys)
                fileOfKey[key.toString()] = file.fileName();
        }
        // The xcb plugin ships with Qt's own GUI library; wayland's with
        // qt6-wayland, where installed.
        QVERIFY(fileOfKey.count(QStringLiteral("xcb")));
        for (const char* platform : {"xcb", "wayland"}) {
            const auto found = fileOfKey.find(QLatin1String(platform));
            if (found == fileOfKey.end())
                continue;
            QCOMPARE(found->second, QLatin1String(platform::PlatformPluginFile(platform)));
        }
    }

    // The real probes against real sockets and files.
    void realProbes() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::string path = (dir.path() + "/wayland-test").toStdString();
        QVERIFY(!platform::CompositorAnswers(path)); // nothing there
        const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(listener >= 0);
        // Zeroed first, so the path copied in is followed by zeros up to the end of the structure,
        // whose whole size is passed to bind.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        QCOMPARE(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        QCOMPARE(listen(listener, 4), 0);
        // Nothing here calls accept: the kernel completes the connection and keeps it in the
        // backlog. A listening socket must therefore be enough for the probe, without a reply from
        // the other side.
        QVERIFY(platform::CompositorAnswers(path));
        close(listener); // the socket file stays, nobody listens: refused
        QVERIFY(!platform::CompositorAnswers(path));
        // sun_path holds 108 bytes on Linux, so 200 characters cannot fit. The probe has to answer
        // false rather than cut the path short or write past the field.
        QVERIFY(!platform::CompositorAnswers(std::string(200, 'x'))); // too long for a socket

        // The xcb plugin ships with Qt's own GUI library.
        QVERIFY(platform::PlatformPluginInstalled("xcb"));
        QVERIFY(!platform::PlatformPluginInstalled("no-such-platform"));
        // A plugin folder named by QT_QPA_PLATFORM_PLUGIN_PATH counts.
        QFile fake(dir.path() + "/libqwayland-generic.so");
        // Opening for writing creates the file, and it stays empty. Where Qt's Wayland plugin is
        // absent, this is all the probe can find, so it must go by the file's presence and not by
        // loading it.
        QVERIFY(fake.open(QIODevice::WriteOnly));
        fake.close();
        // qgetenv gives a null array for a variable that is not set and an empty one for an empty
        // value, so the branch below can put back either state.
        const QByteArray before = qgetenv("QT_QPA_PLATFORM_PLUGIN_PATH");
        qputenv("QT_QPA_PLATFORM_PLUGIN_PATH", dir.path().toLocal8Bit());
        QVERIFY(platform::PlatformPluginInstalled("wayland"));
        if (before.isNull())
            qunsetenv("QT_QPA_PLATFORM_PLUGIN_PATH");
        else
            qputenv("QT_QPA_PLATFORM_PLUGIN_PATH", before);

        // A display number where no server runs.
        QVERIFY(!platform::XServerAnswers(":97"));
        // A name that is no display at all must give a plain false, just like a display without a
        // server.
        QVERIFY(!platform::XServerAnswers("not a display"));
    }
};

// Q_OBJECT is used in a .cpp file here, so the code moc generates for the class has to be included
// at the end, after the class is complete.
VANTOREL_QTEST_MAIN(TestSession)
#include "tst_session.moc"
