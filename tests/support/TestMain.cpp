#include "ui/Translations.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <curl/curl.h>

// Every test program gets a QApplication on the offscreen platform and a settings folder
// of its own, so no test reads or writes the user's real settings.
int main(int argc, char **argv)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    curl_global_init(CURL_GLOBAL_DEFAULT);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Kivo");
    installPortugueseTexts();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
