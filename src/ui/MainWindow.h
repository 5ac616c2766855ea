#pragma once

#include "common/Int16.h"
#include "common/ProgramState.h"
#include "common/Settings.h"
#include "service/ClientIdentification.h"
#include "service/ServiceClient.h"
#include "service/SettingsManifest.h"
#include "transfer/FtpClient.h"
#include "transfer/FtpSession.h"
#include "transfer/TreeUpload.h"
#include "ui/Dialogs.h"
#include "ui/FailureReport.h"
#include "ui/SplashWindow.h"

#include <QWidget>

#include <atomic>
#include <optional>

class DriveList;
class LinkLabel;
class Platform;
class QLabel;
class QProgressBar;
class ArtPicture;

// frmMain: the window drawn as a memory card. It runs the start-up sequence, the card
// status check and the two user actions, and owns what lives for the whole run.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    MainWindow(const Settings &settings, ProgramState &state, const DriveList &drives,
               Platform &platform);
    ~MainWindow() override;

    // Runs once before the window is first shown: splash, endpoint, version, card status.
    void Form_Load();
    // The card status check: what the window offers for the card found now. True when a
    // card with an identified device is there.
    bool VerificaCartao();

    bool isClosed() const { return closed_; }

signals:
    // The update program is about to start, and will start Kivo again: this one gives up
    // being the running Kivo. Then, if it could not be started after all, the opposite.
    void handingOver();
    void handOverFailed();

public:
    SplashWindow &frmSplash() { return splash_; }

    // Shared with the service and transfer code.
    bool AtualizacaoIniciada = false;
    QString ContatoNaoCliente;
    Int16 TotalArquivos;
    Int16 ArquivoAtual;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void Form_Unload();
    void imgOK_Click();
    void imgUnload_Click();
    void Label2_Click();
    QString askContact(const QString &current);
    // The keyboard starts on the patient's action: "Envie seus dados", else the insert-card
    // panel's OK.
    void focusFirstAction();

    // Sending the therapy data (MainWindowSend.cpp).
    void Picture1_Click();
    // Counts, creates the upload folder and sends the card; false when a file could not be
    // stored or the patient stopped the sending.
    bool sendCard(const QString &drive, const QString &name, const QString &remoteFolder,
                  StoredFiles &stored, FailureReport &failure);
    // The close mark while the card is sent or the service told: asks (Não the default),
    // and on Sim stops the sending at once, in whatever phase.
    void askToStopSending();
    void MostraProgresso();
    // Every action starts here: the controls that start or change something stop taking
    // input; the labels keep their colours so the status line stays readable.
    void beginAction();
    // Every action ends here: status line empty, progress hidden, controls enabled again.
    void endAction();
    // The same after a box with `text`; an error box carries the failure's details.
    void endActionWithError(const QString &text, const FailureReport &failure);
    void endActionWith(const QString &text, Dialogs::Icon icon);
    QList<QWidget *> actionControls() const;
    // Which input still arrives while work runs: the close mark during an upload, and the
    // box it opens.
    bool inputAllowedWhileBusy(QObject *receiver) const;

    // The version check and the update (MainWindowUpdate.cpp).
    void VerificaAtualizacao();
    // Fetches the signed manifest of `version`, then the program it vouches for, into a
    // private folder; the program's path when everything checks out, or empty.
    QString downloadUpdateProgram(const QString &version);
    // Removes the private folders that earlier runs filled with an update program.
    void removeLeftUpdateFolders();

    // New device parameters (MainWindowParameters.cpp).
    void VerificaParametros(QString serial);
    void Picture2_Click();
    // Looks for the serial's entry in the current listing and changes into its SETTINGS.
    bool parametersListed(const QString &serial);
    // The service's signed manifest of `serial`'s new settings, fetched beside the
    // "SETTINGS" folder; nothing unless it is signed by the configured key and made for
    // that serial.
    std::optional<SettingsManifest> signedSettingsManifest(const QString &serial);
    void setStatus(const QString &text);

    const Settings &settings_;
    ProgramState &state_;
    const DriveList &drives_;
    Platform &platform_;
    SplashWindow splash_;
    ServiceClient service_;
    ClientIdentification clients_;
    FtpClient fileServer_;
    FtpSession ftp_;
    bool closed_ = false;
    bool busy_ = false;                      // an action runs
    std::atomic<bool> stopRequested_ = false; // the patient chose to stop the sending
    TreeUpload *activeUpload_ = nullptr;     // the card's files are being sent
    bool stoppable_ = false;                 // the sending runs: the close mark can stop it
    // The last sending that did not finish, kept for this run only and for an hour at most:
    // the same card's next sending goes on into its folder, skipping the files it stored
    // whole that have not changed since. A parameters download, which writes the card,
    // ends it.
    struct UnfinishedUpload {
        QString drive, serial, name;
        StoredFiles stored;
        QDateTime failedAt;
    };
    std::optional<UnfinishedUpload> unfinishedUpload_;
    static constexpr qint64 unfinishedUploadLifetimeSeconds = 60 * 60;

    ArtPicture *Image2 = nullptr;
    ArtPicture *imgUnload = nullptr;
    ArtPicture *Picture1 = nullptr;
    ArtPicture *Picture2 = nullptr;
    LinkLabel *Label2 = nullptr;
    QLabel *lblCliente = nullptr;
    QLabel *Label1 = nullptr;
    QProgressBar *uploadProgress = nullptr;
    ArtPicture *imgInsiraCartao = nullptr;
    ArtPicture *imgOK = nullptr;
};
