#include "actions/SendCard.h"

#include "actions/ParametersDownload.h"
#include "card/CardLocator.h"
#include "card/DeviceIdentification.h"
#include "common/AsyncTask.h"
#include "common/Errors.h"

#include <QScopeGuard>
#include <QTimer>

namespace {

const QString validationError =
    "Ocorreu um erro ao validar seu equipamento. Por favor, tente novamente.";
const QString sendingError = "Ocorreu um erro ao enviar os arquivos. Por favor, tente novamente.";
const QString stoppedText = "O envio dos arquivos foi interrompido.";

bool isFamilyMarker(const QString &serial)
{
    return serial == "APEX" || serial == "HYPNUS";
}

} // namespace

SendCard::SendCard(ActionContext &context, ParametersDownload &parameters)
    : c_(context), parameters_(parameters)
{
}

void SendCard::send()
{
    Patient &patient = c_.patient;
    patient.setStatus("Localizando número de série do equipamento");
    const QString drive = LocalizaCartao(c_.drives);
    const QString serial = IdentificaEquipamento(drive);
    if (serial.isEmpty()) // the card was changed or pulled out since the check
        return c_.reportFailure(validationError,
                                {"validação do equipamento",
                                 {"Cartão: nenhum número de série utilizável na segunda leitura"}});

    patient.setStatus("Validando seu equipamento na Velora");
    if (!isFamilyMarker(serial) && c_.state.ServicoDisponivel) {
        try {
            if (!c_.service.VerificaNumeroSerie(serial))
                c_.clients.EnviaContatoNaoCliente(serial + " - " + c_.contact);
        } catch (...) {
            return c_.reportFailure(
                validationError,
                FailureReport{"validação do equipamento", {}}.addCurrentException());
        }
    }

    FailureReport failure{"envio dos arquivos", {}};
    stoppable_ = true; // from here to the success message the close mark can stop it all
    try {
        // A sending of this card that failed part way in this run, not long ago, goes on
        // where it stopped.
        const QDateTime now = c_.platform.now();
        const bool resume =
            unfinishedUpload_ && unfinishedUpload_->drive == drive &&
            unfinishedUpload_->serial == serial && unfinishedUpload_->failedAt <= now &&
            unfinishedUpload_->failedAt.secsTo(now) < unfinishedUploadLifetimeSeconds;
        if (!resume)
            unfinishedUpload_ = UnfinishedUpload{drive, serial, PastaEnvio(serial, now), {}, {}};
        const QString name = unfinishedUpload_->name;
        const QString remoteFolder = c_.ftp.layout.uploadsFolder + name;
        const bool sent = sendCard(drive, name, remoteFolder, unfinishedUpload_->stored, failure);
        unfinishedUpload_->failedAt = c_.platform.now();
        if (stopRequested_)
            return patient.message("Velora", stoppedText, Patient::Icon::None);
        if (!sent)
            return c_.reportFailure(sendingError, failure);

        failure.phase = "aviso do envio ao serviço";
        failure.add("Pasta: " + remoteFolder);
        patient.setStatus("Avisando a Velora sobre o envio");
        try {
            c_.service.NotificaEnvio(serial, remoteFolder);
        } catch (...) {
            if (stopRequested_) // every file stays checked: the next sending only tells
                return patient.message("Velora", stoppedText, Patient::Icon::None);
            throw;
        }
        unfinishedUpload_.reset();
        stoppable_ = false;
        // Behind the success message the line tells what was sent: all of it.
        if (TotalArquivos.value() > 0)
            MostraProgresso();
        else
            patient.setStatus({});
        patient.message("Velora",
                        "Concluído com sucesso!\r\nSeu relatório será enviado em até 2 dias úteis.",
                        Patient::Icon::None);
    } catch (...) {
        return c_.reportFailure(sendingError, failure.addCurrentException());
    }

    try {
        parameters_.VerificaParametros(serial);
    } catch (...) {
        // Once the success message is shown, later failures are left alone.
    }
}

bool SendCard::sendCard(const QString &drive, const QString &name, const QString &remoteFolder,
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
    TreeUpload upload{c_.ftp, drive, name, current, [this, &current] {
                          const int number = current.value();
                          QMetaObject::invokeMethod(
                              &receiver_,
                              [this, number] {
                                  ArquivoAtual = number;
                                  MostraProgresso();
                              },
                              Qt::QueuedConnection);
                      }};
    upload.stopped = [this] { return bool(stopRequested_); };
    upload.connections = c_.settings.ftp.connections;
    upload.stored = &stored;
    // The bar follows the bytes: those of the files stored, and those of the files under
    // way; it never steps back. With several connections the count follows the files in
    // the order they complete, once files are being sent.
    const auto showProgress = [&] {
        if (upload.connections > 1 && upload.sendingFiles() &&
            upload.filesDone() < TotalArquivos.value()) {
            ArquivoAtual = upload.filesDone() + 1;
            MostraProgresso();
        }
        const qint64 sent = qMin(upload.bytesMoved(), totalBytes);
        c_.patient.showBytesSent(totalBytes > 0 ? int(sent * 1000 / totalBytes) : 0);
    };
    c_.patient.startByteProgress();
    showProgress();
    QTimer progress;
    QObject::connect(&progress, &QTimer::timeout, &receiver_, showProgress);
    progress.start(50);
    activeUpload_ = &upload;
    const auto noLongerActive = qScopeGuard([this] { activeUpload_ = nullptr; });
    const bool sent = AsyncTask::run([&] {
        c_.ftp.ConectaFtp();
        c_.fileServer.createRemoteFolder(remoteFolder);
        c_.ftp.DesconectaFtp();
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
    c_.patient.showAllBytesSent();
    return true;
}

void SendCard::askToStop()
{
    if (!stoppable_ || stopRequested_ ||
        !c_.patient.askYesNo("Velora", "Deseja interromper o envio dos arquivos?",
                             Patient::Default::No))
        return;
    stopRequested_ = true;
    c_.fileServer.requestAbort(); // the files under way are abandoned, not finished
    if (activeUpload_)
        activeUpload_->abortTransfers();
    c_.service.requestStop();
}

void SendCard::MostraProgresso()
{
    c_.patient.showFileProgress(ArquivoAtual.value(), TotalArquivos.value());
}
