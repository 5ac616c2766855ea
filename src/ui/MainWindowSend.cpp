// Sending the therapy data: the whole card into a new folder on the file server, then the
// service is told.
#include "ui/MainWindow.h"

#include "card/CardLocator.h"
#include "card/DeviceIdentification.h"
#include "common/Errors.h"
#include "transfer/TreeUpload.h"
#include "ui/Dialogs.h"

#include <QDateTime>
#include <QLabel>
#include <QProgressBar>

namespace {

bool isFamilyMarker(const QString &serial)
{
    return serial == "APEX" || serial == "HYPNUS";
}

} // namespace

void MainWindow::Picture1_Click()
{
    if (!VerificaCartao())
        return;
    setEnabled(false);
    setStatus("Localizando número de série do equipamento");
    const QString drive = LocalizaCartao(drives_);
    const QString serial = IdentificaEquipamento(drive);

    setStatus("Validando seu equipamento na Velora");
    if (!isFamilyMarker(serial) && state_.ServicoDisponivel) {
        try {
            if (!service_.VerificaNumeroSerie(serial))
                clients_.EnviaContatoNaoCliente(serial + " - " + ContatoNaoCliente);
        } catch (...) {
            return endActionWithError(
                "Ocorreu um erro ao validar seu equipamento. Por favor, tente novamente.");
        }
    }

    try {
        const QString name = PastaEnvio(serial, QDateTime::currentDateTime());
        const QString remoteFolder = ftp_.layout.uploadsFolder + name;
        TotalArquivos = 0;
        ContaArquivos(drive, drive, TotalArquivos);
        ArquivoAtual = 0;
        ftp_.ConectaFtp();
        ChilkatFTP1.createRemoteFolder(remoteFolder);
        ftp_.DesconectaFtp();

        TreeUpload upload{ftp_, drive, name, ArquivoAtual, [this] { MostraProgresso(); }};
        if (!upload.EnviaPasta(drive))
            throw FtpError("a file could not be sent");
        service_.NotificaEnvio(serial, remoteFolder);
        Dialogs::message(this, "Velora",
                         "Concluído com sucesso!\r\nSeu relatório será enviado em até 2 dias úteis.",
                         Dialogs::Icon::None);
    } catch (...) {
        return endActionWithError("Ocorreu um erro ao enviar os arquivos. Por favor, tente novamente.");
    }

    try {
        VerificaParametros(serial);
    } catch (...) {
        // Once the success message is shown, later failures are left alone.
    }
    endAction();
}

void MainWindow::MostraProgresso()
{
    Label1->setText(QString("Enviando arquivo %1 de %2").arg(ArquivoAtual.value()).arg(TotalArquivos.value()));
    uploadProgress->setRange(0, qMax(1, TotalArquivos.value()));
    uploadProgress->setValue(ArquivoAtual.value());
    uploadProgress->show();
}

void MainWindow::endActionWithError(const QString &text)
{
    Dialogs::message(this, "Velora", text, Dialogs::Icon::Error);
    endAction();
}

void MainWindow::endAction()
{
    Label1->clear();
    uploadProgress->hide();
    setEnabled(true);
}
