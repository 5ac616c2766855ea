/*
 * Windows-build side of PeerProcess, for tests running under Wine. A host process on the Linux
 * side starts and stops peers, reached over a loopback TCP connection whose port comes from
 * KIVO_PEER_HOST. launch sends one compact JSON line naming the script and its arguments, then
 * waits for a line reading "started"; any other reply is thrown as the error text. The connection
 * stays open while the peer runs, so running() is just its connection state. end sends stop or
 * kill and waits for one reply line before disconnecting.
 */
#include "PeerProcess.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

#include <windows.h>

void PeerProcess::launch(const QString &script, const QStringList &arguments)
{
    const int hostPort = qEnvironmentVariableIntValue("KIVO_PEER_HOST");
    // A missing or non-numeric variable reads as 0, so both cases throw here.
    if (hostPort <= 0)
        throw std::runtime_error("KIVO_PEER_HOST does not give the peer host's port");
    host_.connectToHost("127.0.0.1", quint16(hostPort));
    if (!host_.waitForConnected(10000))
        throw std::runtime_error("the peer host does not answer");
    const QJsonObject request{{"script", script},
                              {"arguments", QJsonArray::fromStringList(arguments)}};
    host_.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    // The loop is needed because a read may deliver only part of the line; each wait has its own
    // ten-second limit.
    while (!host_.canReadLine())
        if (!host_.waitForReadyRead(10000))
            throw std::runtime_error("the peer host did not start " + script.toStdString());
    const QByteArray answer = host_.readLine().trimmed();
    if (answer != "started")
        throw std::runtime_error(answer.toStdString());
}

bool PeerProcess::running() const
{
    return host_.state() == QAbstractSocket::ConnectedState;
}

void PeerProcess::end(bool gently)
{
    if (!running())
        return;
    host_.write(gently ? "stop\n" : "kill\n");
    // Waits for the host's reply line, or until one wait times out; the reply's content is not
    // checked.
    while (!host_.canReadLine() && host_.waitForReadyRead(10000)) {
    }
    host_.readLine();
    host_.disconnectFromHost();
}

QString peerPath(const QString &path)
{
    // Wine's own translation, which follows the prefix's drive links.
    using UnixFileName = char *(__cdecl *)(const wchar_t *);
    // The function is looked up once. It exists only in Wine's kernel32, so on plain Windows the
    // pointer is null and the next line throws.
    static const auto unixFileName = reinterpret_cast<UnixFileName>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixFileName)
        throw std::runtime_error("the tests' peers need Wine");
    const std::wstring native = QDir::toNativeSeparators(QDir(path).absolutePath()).toStdWString();
    char *converted = unixFileName(native.c_str());
    // A path Wine cannot convert is returned unchanged.
    if (!converted)
        return path;
    const QString result = QString::fromUtf8(converted);
    // The converted string lives on the process heap and is freed once it has been copied into the
    // QString.
    HeapFree(GetProcessHeap(), 0, converted);
    return result;
}
