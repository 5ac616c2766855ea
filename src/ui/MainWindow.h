#pragma once

#include "actions/Patient.h"
#include "actions/PatientActions.h"
#include "ui/SplashWindow.h"

#include <QWidget>

class ArtPicture;
class DriveList;
class LinkLabel;
class Platform;
class QLabel;
class QProgressBar;

// frmMain: the window drawn as a memory card. It draws, routes clicks and keys to the
// actions, and shows what they report.
class MainWindow : public QWidget, private Patient {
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
    SplashWindow &frmSplash() { return splash_; }
    PatientActions &actions() { return actions_; }

signals:
    // The update program is about to start, and will start Kivo again: this one gives up
    // being the running Kivo. Then, if it could not be started after all, the opposite.
    void handingOver();
    void handOverFailed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void Form_Unload();
    void imgOK_Click();
    void imgUnload_Click();
    void Label2_Click();
    void Picture1_Click();
    void Picture2_Click();
    // The keyboard starts on the patient's action: "Envie seus dados", else the insert-card
    // panel's OK.
    void focusFirstAction();
    // Every action starts here: the controls that start or change something stop taking
    // input; the labels keep their colours so the status line stays readable.
    void beginAction();
    // Every action ends here: status line empty, progress hidden, controls enabled again.
    void endAction();
    QList<QWidget *> actionControls() const;
    // Which input still arrives while work runs: the close mark during an upload, and the
    // box it opens.
    bool inputAllowedWhileBusy(QObject *receiver) const;

    // What the actions ask of the patient.
    void message(const QString &title, const QString &text, Icon icon,
                 const QString &details) override;
    bool askYesNo(const QString &title, const QString &text, Default byDefault) override;
    QString askContact(const QString &current) override;
    void setStatus(const QString &text) override;
    void showFileProgress(int fileNumber, int fileCount) override;
    void startByteProgress() override;
    void showBytesSent(int perMille) override;
    void showAllBytesSent() override;
    void showCardCaption(const QString &caption) override;
    void showCardFound(bool found) override;
    void offerNewParameters(bool offered) override;
    void showStartUp(bool shown) override;
    void showUpdateDownload() override;

    SplashWindow splash_;
    PatientActions actions_;
    bool closed_ = false;
    bool busy_ = false; // an action runs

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
