#include "ui/DesktopPlatform.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

void DesktopPlatform::openUrl(const QString &url)
{
    QDesktopServices::openUrl(QUrl(url));
}

bool DesktopPlatform::startProgram(const QString &path)
{
    QProcess process;
    process.setProgram(path);
#ifdef Q_OS_WIN
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *args) {
        args->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        args->startupInfo->wShowWindow = SW_SHOWMINIMIZED; // minimized, with the focus
    });
#endif
    return process.startDetached();
}
