#pragma once

#include "common/AsyncTask.h"
#include "ui/Dialogs.h"
#include "ui/MainWindow.h"

#include "support/FtpServer.h"
#include "support/RecordingPlatform.h"
#include "support/SoapService.h"
#include "support/TempCard.h"
#include "support/TreeCompare.h"

#include <QDateTime>
#include <QJsonObject>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

inline const QString base = "/Lunvik/velora.example/wwwroot/VazudideVeroz/";
inline const QString serial = "23222849021";
inline const QString successText =
    "Concluído com sucesso!\r\nSeu relatório será enviado em até 2 dias úteis.";
inline const QString sendError =
    "Ocorreu um erro ao enviar os arquivos. Por favor, tente novamente.";
inline const QString validationError =
    "Ocorreu um erro ao validar seu equipamento. Por favor, tente novamente.";
inline const QString parametersError =
    "Ocorreu um erro ao baixar novos parâmetros. Por favor, tente novamente.";

// The real main window with a card, the FTP server and the service's stand-in.
class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override { Dialogs::setAnsweringMode(true); }

    // The file server, started on first use; `options` make it misbehave.
    FtpServer &ftp(const QStringList &options = {})
    {
        if (!server) {
            server = std::make_unique<FtpServer>(options);
            QDir().mkpath(server->root() + base + "Uploads");
            QDir().mkpath(server->root() + base + "Configuracoes");
        }
        return *server;
    }

    // Starts the window on the card, against the file server and the service.
    void start(const QStringList &ftpOptions = {})
    {
        settings.ftp = ftp(ftpOptions).settings();
        settings.ftp.connectTimeoutSeconds = ftpTimeoutSeconds;
        settings.ftp.replyTimeoutSeconds = ftpTimeoutSeconds;
        settings.ftp.stallTimeoutSeconds = ftpTimeoutSeconds;
        settings.ftp.connections = connections;
        if (settings.service.namespaceUri.isEmpty())
            settings.service = stand.settings();
        drives.set({card.root()});
        window = std::make_unique<MainWindow>(settings, state, drives, platform);
        window->Form_Load();
        window->show();
    }

    QString serverPath(const QString &relative) { return ftp().root() + base + relative; }
    void placeParameters(const QString &forSerial = serial)
    {
        const QString settingsFolder = serverPath("Configuracoes/" + forSerial + "/SETTINGS/");
        QDir().mkpath(settingsFolder + "sub");
        writeFile(settingsFolder + "new.set", "new parameters");
        writeFile(settingsFolder + "sub/deep.set", "deep");
    }
    // Places the parameters on the server as soon as the first file is being sent.
    void placeParametersOnceSending()
    {
        auto *poll = new QTimer(window.get());
        QObject::connect(poll, &QTimer::timeout, [this, poll] {
            if (label("Label1").startsWith("Enviando")) {
                placeParameters();
                poll->deleteLater();
            }
        });
        poll->start(1);
    }
    static void writeFile(const QString &path, const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
    }

    QWidget *control(const char *name) { return window->findChild<QWidget *>(name); }
    bool shown(const char *name) { return control(name)->isVisibleTo(window.get()); }
    QString label(const char *name) { return window->findChild<QLabel *>(name)->text(); }
    void click(const char *name) { QTest::mouseClick(control(name), Qt::LeftButton); }

    QStringList uploads()
    {
        return QDir(serverPath("Uploads")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
    // The card as it should arrive: everything but the folders the upload leaves out.
    QMap<QString, QByteArray> cardWithoutSystemFolders() const
    {
        auto tree = treeContents(card.root());
        for (auto it = tree.begin(); it != tree.end();)
            it =
                it.key().contains("system v", Qt::CaseInsensitive) ? tree.erase(it) : std::next(it);
        return tree;
    }
    void expectIdleAfterAction()
    {
        EXPECT_TRUE(window->isEnabled());
        EXPECT_EQ(label("Label1"), "");
        EXPECT_FALSE(shown("uploadProgress"));
    }
    // Answers Sim to the overwrite question; the download must end with its error and leave
    // the card exactly as it was: nothing lost, nothing stray.
    void expectParametersDownloadFailsLeavingTheCard()
    {
        const auto before = treeContents(card.root());
        Dialogs::answerNext(true);
        click("Picture2");
        EXPECT_EQ(Dialogs::takeShown().value(1).text, parametersError);
        EXPECT_EQ(treeContents(card.root()), before);
    }
    void expectOneBox(const QString &title, const QString &text, Dialogs::Icon icon)
    {
        const auto boxes = Dialogs::takeShown();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].title, title);
        EXPECT_EQ(boxes[0].text, text);
        EXPECT_EQ(boxes[0].icon, icon);
    }

    int ftpTimeoutSeconds = 10;
    // One file after another, so a test can tell which file is under way from the status
    // line; the tests that send over several connections say so.
    int connections = 1;
    SoapService stand;
    TempCard card;
    Settings settings;
    ProgramState state;
    FixedDriveList drives;
    RecordingPlatform platform;
    std::unique_ptr<FtpServer> server;
    std::unique_ptr<MainWindow> window;
};
