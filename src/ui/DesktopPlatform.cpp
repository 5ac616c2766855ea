#include "ui/DesktopPlatform.h"

#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QUrl>

#ifdef Q_OS_WIN
#include <windows.h>

#include <shellapi.h> // after windows.h, which it needs

#include <string>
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
    if (process.startDetached())
        return true;
    // A program that asks for administrator rights cannot be started this way
    // (ERROR_ELEVATION_REQUIRED); started through the shell, Windows asks the user for them.
    return startAskingForRights(path);
#else
    return process.startDetached();
#endif
}

#ifdef Q_OS_WIN
bool DesktopPlatform::startAskingForRights(const QString &path)
{
    const std::wstring file = QDir::toNativeSeparators(path).toStdWString();
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC;
    info.lpVerb = L"runas";
    info.lpFile = file.c_str();
    info.nShow = SW_SHOWMINIMIZED;
    return ShellExecuteExW(&info) != FALSE;
}
#endif
