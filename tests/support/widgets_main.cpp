// main() of the window and end-to-end tests: a QApplication on the offscreen platform unless
// the caller chose one, and a private runtime directory when the environment has none, so
// that Qt prints nothing to the output that test discovery reads. Built with
// TC_TEST_LOCALE="de_DE.UTF-8", the locale variables name that locale before the application
// reads them, as a desktop session in that language would. Settings and data files (the
// record and event log of every window a test makes) go to Qt's test folders, never the
// user's own. Windows made here keep no line pauses, so that a test that calls a handler sees
// its effect when the call returns; the rig of the whole panel against the simulator gives
// its window the line's own pauses back.
#include "line/line_master.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
#ifdef TC_TEST_LOCALE
    qputenv("LC_ALL", TC_TEST_LOCALE);
    qputenv("LANG", TC_TEST_LOCALE);
#endif
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir runtimeDir(QDir::tempPath() + QStringLiteral("/tc-test-runtime-XXXXXX"));
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtimeDir.isValid()) {
        QFile::setPermissions(runtimeDir.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit());
    }
    QStandardPaths::setTestModeEnabled(true);
    tc::LineMaster::setDefaultPauses({0, 0, 0});
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
