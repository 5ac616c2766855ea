// The version check at start-up and the update to a newer version from the file server.
#include "ui/MainWindow.h"

#include "common/Platform.h"
#include "common/TempFolder.h"
#include "ui/Dialogs.h"
#include "ui/SvgPicture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

constexpr const char *VersaoPrograma = KIVO_VERSION;

} // namespace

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
    if (program.isEmpty() || !platform_.startProgram(program))
        return;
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

    ftp_.ConectaFtp();
    ChilkatFTP1.changeRemoteFolder(ftp_.layout.baseFolder);
    const bool fetched = ChilkatFTP1.getFile(ServerLayout::updateProgram, program) == 1;
    ftp_.DesconectaFtp();
    if (!fetched)
        return {}; // the folder goes with `folder`

    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    folder.setAutoRemove(false); // the new version runs from it
    return program;
}
