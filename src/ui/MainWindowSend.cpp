// Sending the therapy data: the whole card into a new folder on the file server, then the
// service is told.
#include "ui/MainWindow.h"

#include "card/CardLocator.h"
#include "card/DeviceIdentification.h"
#include "common/AsyncTask.h"
#include "common/Errors.h"
#include "common/Platform.h"
#include "transfer/TreeUpload.h"
#include "ui/Dialogs.h"

#include <QDateTime>
#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTimer>

namespace {

const QString validationError = "Ocorreu um erro ao validar seu equipamento. Por favor, tente novamente.";
const QString sendingError = "Ocorreu um erro ao enviar os arquivos. Por favor, tente novamente.";
const QString stoppedText = "O envio dos arquivos foi interrompido.";

bool isFamilyMarker(const QString &serial)
{
    return serial == "APEX" || serial == "HYPNUS";
}

} // namespace

void MainWindow::Picture1_Click()
{
    if (!VerificaCartao())
        return;
    beginAction();
    setStatus("Localizando número de série do equipamento");
    const QString drive = LocalizaCartao(drives_);
    const QString serial = IdentificaEquipamento(drive);
    if (serial.isEmpty()) // the card was changed or pulled out since the check
        return endActionWithError(validationError,
                                  {"validação do equipamento",
                                   {"Cartão: nenhum número de série utilizável na segunda leitura"}});

    setStatus("Validando seu equipamento na Velora");
    if (!isFamilyMarker(serial) && state_.ServicoDisponivel) {
        try {
            if (!service_.VerificaNumeroSerie(serial))
                clients_.EnviaContatoNaoCliente(serial + " - " + ContatoNaoCliente);
        } catch (...) {
            return endActionWithError(validationError,
                                      FailureReport{"validação do equipamento", {}}.addCurrentException());
        }
    }

    FailureReport failure{"envio dos arquivos", {}};
    stoppable_ = true; // from here to the success message the close mark can stop it all
    try {
        // A sending of this card that failed part way in this run, not long ago, goes on
        // where it stopped.
        const QDateTime now = platform_.now();
        const bool resume = unfinishedUpload_ && unfinishedUpload_->drive == drive &&
                            unfinishedUpload_->serial == serial && unfinishedUpload_->failedAt <= now &&
                            unfinishedUpload_->failedAt.secsTo(now) < unfinishedUploadLifetimeSeconds;
        if (!resume)
            unfinishedUpload_ = UnfinishedUpload{drive, serial, PastaEnvio(serial, now), {}, {}};
        const QString name = unfinishedUpload_->name;
        const QString remoteFolder = ftp_.layout.uploadsFolder + name;
        const bool sent = sendCard(drive, name, remoteFolder, unfinishedUpload_->stored, failure);
        unfinishedUpload_->failedAt = platform_.now();
        if (stopRequested_)
            return endActionWith(stoppedText, Dialogs::Icon::None);
        if (!sent)
            return endActionWithError(sendingError, failure);

        failure.phase = "aviso do envio ao serviço";
        failure.add("Pasta: " + remoteFolder);
        setStatus("Avisando a Velora sobre o envio");
        try {
            service_.NotificaEnvio(serial, remoteFolder);
        } catch (...) {
            if (stopRequested_) // every file stays checked: the next sending only tells
                return endActionWith(stoppedText, Dialogs::Icon::None);
            throw;
        }
        unfinishedUpload_.reset();
        stoppable_ = false;
        // Behind the success message the line tells what was sent: all of it.
        if (TotalArquivos.value() > 0)
            MostraProgresso();
        else
            Label1->clear();
        Dialogs::message(this, "Velora",
                         "Concluído com sucesso!\r\nSeu relatório será enviado em até 2 dias úteis.",
                         Dialogs::Icon::None);
    } catch (...) {
        return endActionWithError(sendingError, failure.addCurrentException());
    }

    try {
        VerificaParametros(serial);
    } catch (...) {
        // Once the success message is shown, later failures are left alone.
    }
    endAction();
}

bool MainWindow::sendCard(const QString &drive, const QString &name, const QString &remoteFolder,
                          StoredFiles &stored, FailureReport &failure)
{
    // Everything that waits for the card or the server runs on a worker; the window only
    // shows what it reports.
    TotalArquivos = 0;
    qint64 totalBytes = 0;
    AsyncTask::run([&] {
        ContaArquivos(drive, drive, TotalArquivos);
        totalBytes = countBytes(drive, drive);
    });
    ArquivoAtual = 0;
    if (stopRequested_)
        return false;

    Int16 current; // counted by the sending, on its thread; shown here
    TreeUpload upload{ftp_, drive, name, current, [this, &current] {
                          const int number = current.value();
                          QMetaObject::invokeMethod(
                              this,
                              [this, number] {
                                  ArquivoAtual = number;
                                  MostraProgresso();
                              },
                              Qt::QueuedConnection);
                      }};
    upload.stopped = [this] { return bool(stopRequested_); };
    upload.connections = settings_.ftp.connections;
    upload.stored = &stored;
    // The bar follows the bytes: those of the files stored, and those of the files under
    // way; it never steps back. With several connections the count follows the files in
    // the order they complete, once files are being sent.
    const auto showProgress = [&] {
        if (upload.connections > 1 && upload.sendingFiles() && upload.filesDone() < TotalArquivos.value()) {
            ArquivoAtual = upload.filesDone() + 1;
            MostraProgresso();
        }
        const qint64 sent = qMin(upload.bytesMoved(), totalBytes);
        const int shown = totalBytes > 0 ? int(sent * 1000 / totalBytes) : 0;
        uploadProgress->setValue(qMax(uploadProgress->value(), shown));
    };
    uploadProgress->setValue(0);
    showProgress();
    QTimer progress;
    connect(&progress, &QTimer::timeout, this, showProgress);
    progress.start(50);
    activeUpload_ = &upload;
    const auto noLongerActive = qScopeGuard([this] { activeUpload_ = nullptr; });
    const bool sent = AsyncTask::run([&] {
        ftp_.ConectaFtp();
        fileServer_.createRemoteFolder(remoteFolder);
        ftp_.DesconectaFtp();
        return upload.EnviaPasta(drive);
    });
    progress.stop();
    if (!sent) {
        failure.add("Arquivo: " + upload.failedFile).add(upload.lastFailure);
        return false;
    }
    // Every file is on the server whole: the line and the bar say so.
    ArquivoAtual = TotalArquivos;
    if (TotalArquivos.value() > 0)
        MostraProgresso();
    uploadProgress->setValue(uploadProgress->maximum());
    return true;
}

void MainWindow::askToStopSending()
{
    if (!stoppable_ || stopRequested_ ||
        !Dialogs::askYesNo(this, "Velora", "Deseja interromper o envio dos arquivos?", Dialogs::Default::No))
        return;
    stopRequested_ = true;
    fileServer_.requestAbort(); // the files under way are abandoned, not finished
    if (activeUpload_)
        activeUpload_->abortTransfers();
    service_.requestStop();
}

void MainWindow::MostraProgresso()
{
    Label1->setText(QString("Enviando arquivo %1 de %2").arg(ArquivoAtual.value()).arg(TotalArquivos.value()));
    uploadProgress->setRange(0, 1000);
    uploadProgress->show();
}

void MainWindow::endActionWithError(const QString &text, const FailureReport &failure)
{
    appendToFailureLog(settings_.logFile, text, failure);
    Dialogs::message(this, "Velora", text, Dialogs::Icon::Error, failure.text());
    endAction();
}

void MainWindow::endActionWith(const QString &text, Dialogs::Icon icon)
{
    Dialogs::message(this, "Velora", text, icon);
    endAction();
}

void MainWindow::beginAction()
{
    busy_ = true;
    stopRequested_ = false;
    fileServer_.clearAbort();
    service_.clearStop();
    // The window holds the focus while the action runs: a disabled button would hand it on
    // to the close mark, where two presses of Return would stop the sending.
    setFocus();
    for (QWidget *control : actionControls())
        control->setEnabled(false);
}

void MainWindow::endAction()
{
    Label1->clear();
    uploadProgress->hide();
    uploadProgress->setValue(0);
    for (QWidget *control : actionControls())
        control->setEnabled(true);
    fileServer_.clearAbort();
    service_.clearStop();
    stoppable_ = false;
    busy_ = false;
    focusFirstAction();
}
