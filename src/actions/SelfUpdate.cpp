#include "actions/SelfUpdate.h"

#include "common/TempFolder.h"
#include "service/FileDigest.h"
#include "service/UpdateManifest.h"
#include "service/UpdateSignature.h"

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

// Larger than any real update program: a manifest naming more is refused.
constexpr qint64 maxUpdateBytes = 256LL * 1024 * 1024;

} // namespace

SelfUpdate::SelfUpdate(ActionContext &context) : c_(context) {}

void SelfUpdate::removeLeftUpdateFolders()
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

void SelfUpdate::VerificaAtualizacao()
{
    std::optional<QString> offered;
    try {
        offered = c_.service.VersaoAtual();
    } catch (...) {
        return;
    }
    // The announcement comes over plain HTTP: only a later version is ever offered, and the
    // signed manifest must name that same version before anything starts.
    if (!offered || !isLaterVersion(*offered, VersaoPrograma))
        return;
    if (!c_.patient.askYesNo(
            "Velora", "Existe uma nova versão disponível para download. Deseja atualizar agora?"))
        return;

    c_.patient.showUpdateDownload();

    const QString program = downloadUpdateProgram(*offered);
    if (program.isEmpty())
        return;
    // The new version must find no Kivo running: this one steps aside first.
    if (handingOver)
        handingOver();
    if (!c_.platform.startProgram(program)) {
        if (handOverFailed)
            handOverFailed();
        return;
    }
    AtualizacaoIniciada = true;
}

QString SelfUpdate::downloadUpdateProgram(const QString &version)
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
    const QString manifestFile = program + UpdateManifest::suffix;
    const QString signatureFile = manifestFile + UpdateSignature::suffix;

    // Anyone with the account's password, or on the path, could place files there: the small
    // signed manifest comes first, and only the program it vouches for is fetched and started.
    c_.ftp.ConectaFtp();
    c_.fileServer.changeRemoteFolder(c_.ftp.layout.baseFolder);
    const QString remoteManifest = QString(ServerLayout::updateProgram) + UpdateManifest::suffix;
    std::optional<UpdateManifest> manifest;
    if (c_.fileServer.getFile(remoteManifest + UpdateSignature::suffix, signatureFile,
                              UpdateSignature::maxBytes) == 1 &&
        c_.fileServer.getFile(remoteManifest, manifestFile, UpdateManifest::maxBytes) == 1) {
        if (const auto text = UpdateSignature::verifiedContents(manifestFile, signatureFile,
                                                                c_.settings.signingPublicKey))
            manifest = UpdateManifest::parse(*text);
    }
    const bool vouchedFor = manifest && manifest->version == version &&
                            manifest->platform == thisPlatform() &&
                            manifest->size <= maxUpdateBytes;
    const bool fetched = vouchedFor && c_.fileServer.getFile(ServerLayout::updateProgram, program,
                                                             manifest->size) == 1;
    c_.ftp.DesconectaFtp();
    if (!fetched || QFileInfo(program).size() != manifest->size ||
        sha256Of(program) != manifest->sha256)
        return {}; // the folder goes with `folder`

    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    folder.setAutoRemove(false); // the new version runs from it
    return program;
}
