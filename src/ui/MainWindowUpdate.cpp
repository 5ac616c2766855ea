// The version check at start-up and the update to a newer version from the file server.
#include "ui/MainWindow.h"

#include "common/Platform.h"
#include "common/TempFolder.h"
#include "service/UpdateSignature.h"
#include "ui/Dialogs.h"
#include "ui/ArtPicture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

constexpr const char *VersaoPrograma = KIVO_VERSION;

// Another user's folder of the same name in a shared temporary folder is left alone.
bool ownedByThisUser(const QFileInfo &info)
{
#ifdef Q_OS_UNIX
    return info.ownerId() == ::getuid();
#else
    return info.isWritable();
#endif
}

// Larger than any real update program or signature: past it, a download is refused.
constexpr qint64 maxUpdateBytes = 256LL * 1024 * 1024;

} // namespace

void MainWindow::removeLeftUpdateFolders()
{
    const QString temporary = PastaTemporaria();
    if (temporary.isEmpty())
        return;
    const QDir folder(temporary);
    const QFileInfoList left =
        folder.entryInfoList({"kivo-update-*"}, QDir::Dirs | QDir::NoSymLinks | QDir::Hidden);
    for (const QFileInfo &info : left)
        if (!info.isSymLink() && ownedByThisUser(info))
            QDir(info.absoluteFilePath()).removeRecursively();
}

void MainWindow::VerificaAtualizacao()
{
    std::optional<QString> offered;
    try {
        offered = service_.VersaoAtual();
    } catch (...) {
        return;
    }
    if (!offered || *offered == VersaoPrograma)
        return;
    if (!Dialogs::askYesNo(this, "Velora",
                           "Existe uma nova versão disponível para download. Deseja atualizar agora?"))
        return;

    splash_.imgAtualizacao()->show();
    QCoreApplication::processEvents();

    const QString program = downloadUpdateProgram();
    if (program.isEmpty())
        return;
    // The new version must find no Kivo running: this one steps aside first.
    emit handingOver();
    if (!platform_.startProgram(program)) {
        emit handOverFailed();
        return;
    }
    AtualizacaoIniciada = true;
    close();
}

QString MainWindow::downloadUpdateProgram()
{
    // A folder of its own, readable and writable by the user alone, so nothing another
    // user placed in the shared temporary folder can be started in the program's place.
    const QString temporary = PastaTemporaria();
    if (temporary.isEmpty())
        return {};
    QTemporaryDir folder(temporary + "kivo-update-XXXXXX");
    if (!folder.isValid())
        return {};
    const QString program = folder.filePath(ServerLayout::updateProgram);
    const QString signature = program + UpdateSignature::suffix;

    ftp_.ConectaFtp();
    ChilkatFTP1.changeRemoteFolder(ftp_.layout.baseFolder);
    const bool fetched =
        ChilkatFTP1.getFile(ServerLayout::updateProgram, program, maxUpdateBytes) == 1 &&
        ChilkatFTP1.getFile(QString(ServerLayout::updateProgram) + UpdateSignature::suffix, signature,
                            maxUpdateBytes) == 1;
    ftp_.DesconectaFtp();
    // Anyone with the account's password, or on the path, could place a program there: only
    // one that the service's key has signed is ever started.
    if (!fetched || !UpdateSignature::verify(program, signature, settings_.updatePublicKey))
        return {}; // the folder goes with `folder`

    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    folder.setAutoRemove(false); // the new version runs from it
    return program;
}
