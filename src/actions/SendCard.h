#pragma once

#include "actions/ActionContext.h"
#include "common/Int16.h"
#include "transfer/TreeUpload.h"

#include <QDateTime>
#include <QObject>

#include <atomic>
#include <optional>

// Sending the therapy data: the whole card into a new folder on the file server, checked
// there, then the service is told. A sending that fails part way is resumed by the next
// sending of the same card in this run.
class ParametersDownload;

class SendCard {
public:
    SendCard(ActionContext &context, ParametersDownload &parameters);

    // "Envie seus dados", once the card check found a card: validates the device, counts,
    // sends, checks and tells the service, and says how it went.
    void send();
    // Whether the close mark may stop the sending now.
    bool stoppable() const { return stoppable_; }
    // The close mark while the card is sent or the service told: asks (Não the default),
    // and on Sim stops the sending at once, in whatever phase.
    void askToStop();
    // Every action starts with no stop asked, and ends with nothing left to stop.
    void actionStarts() { stopRequested_ = false; }
    void actionEnds() { stoppable_ = false; }
    // The card was written: a new sending starts afresh.
    void forgetUnfinished() { unfinishedUpload_.reset(); }
    // The files the last count found.
    int fileCount() const { return TotalArquivos.value(); }

private:
    // Counts, creates the upload folder and sends the card; false when a file could not be
    // stored or the patient stopped the sending.
    bool sendCard(const QString &drive, const QString &name, const QString &remoteFolder,
                  StoredFiles &stored, FailureReport &failure);
    void MostraProgresso();

    ActionContext &c_;
    ParametersDownload &parameters_;
    QObject receiver_; // on the window's thread: what the sending reports reaches it there
    Int16 TotalArquivos;
    Int16 ArquivoAtual;
    std::atomic<bool> stopRequested_ = false; // the patient chose to stop the sending
    TreeUpload *activeUpload_ = nullptr;      // the card's files are being sent
    bool stoppable_ = false;                  // the sending runs: the close mark can stop it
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
};
