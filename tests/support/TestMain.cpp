#include "ui/Translations.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <curl/curl.h>

// Every test program gets a QApplication on the offscreen platform and a settings folder
// of its own, so no test reads or writes the user's or the machine's real settings.
int main(int argc, char **argv)
{
    QTemporaryDir config;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.filePath("user"));
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, config.filePath("machine"));
#ifdef Q_OS_WIN
    // Windows gives all of a user's programs one temporary folder; test programs running
    // side by side would clear each other's update folders there.
    QTemporaryDir temporary;
    const QByteArray temporaryPath = QDir::toNativeSeparators(temporary.path()).toLocal8Bit();
    qputenv("TMP", temporaryPath);
    qputenv("TEMP", temporaryPath);
#endif
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    curl_global_init(CURL_GLOBAL_DEFAULT);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Kivo");
    installPortugueseTexts();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
