#include "ui/SingleInstance.h"

#include <QDir>
#include <QEvent>
#include <QLocalSocket>
#include <QWidget>

#ifdef Q_OS_WIN
#include <windows.h>

#include <sddl.h>
#endif

namespace {

// The activation channel's name: a path in the user's own folder, or on Windows a pipe
// named with the user's SID, which another user's Kivo would not share.
QString socketNameIn(const QString &folder)
{
#ifdef Q_OS_WIN
    Q_UNUSED(folder);
    QString sid;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        QByteArray buffer(int(size), 0);
        wchar_t *text = nullptr;
        if (GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
            ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid,
                                   &text)) {
            sid = QString::fromWCharArray(text);
            LocalFree(text);
        }
        CloseHandle(token);
    }
    return "kivo-" + sid;
#else
    return QDir(folder).filePath("kivo.socket");
#endif
}

} // namespace

QString SingleInstance::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

SingleInstance::SingleInstance(const QString &folder)
    : lock_(QDir(folder).filePath("kivo.lock")), socketName_(socketNameIn(folder))
{
    QDir().mkpath(folder);
    lock_.setStaleLockTime(0); // a lock is stale only when its Kivo no longer runs
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *peer = server_.nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            peer->disconnectFromServer();
            emit activationRequested();
        }
    });
}

bool SingleInstance::askRunningInstance()
{
    // A running Kivo answers at once; one that is ending has stopped answering and lets
    // go of the lock in a moment, so it is waited for.
    if (!lock_.tryLock(0) && lock_.error() == QLockFile::LockFailedError) {
        if (askToComeForward())
            return true;
        lock_.tryLock(waitForAnEndingKivoMs);
    }
    if (lock_.error() == QLockFile::LockFailedError && askToComeForward())
        return true;
    // Holding the lock, or unable to take it at all: this Kivo starts, never ending
    // without a word.
    if (lock_.isLocked())
        listen(); // without it a later start comes up on its own, which is no harm
    return false;
}

bool SingleInstance::askToComeForward()
{
    QLocalSocket running;
    running.connectToServer(socketName_);
    if (!running.waitForConnected(1000))
        return false;
    running.disconnectFromServer();
    return true;
}

void SingleInstance::listen()
{
    QLocalServer::removeServer(socketName_); // left by a Kivo that crashed
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    server_.listen(socketName_);
}

void SingleInstance::release()
{
    server_.close();
    lock_.unlock();
}

void bringForwardOnActivation(SingleInstance &instance, QWidget &window)
{
    // Until the window is first shown, a request is only remembered.
    struct FirstShow : QObject {
        QWidget &window;
        bool shown = false, pending = false;
        explicit FirstShow(QWidget &w) : QObject(&w), window(w) { window.installEventFilter(this); }
        void bringForward()
        {
            window.showNormal();
            window.raise();
            window.activateWindow();
        }
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Show && !shown) {
                shown = true;
                if (std::exchange(pending, false))
                    QMetaObject::invokeMethod(
                        this, [this] { bringForward(); }, Qt::QueuedConnection);
            }
            return false;
        }
    };
    auto *gate = new FirstShow(window);
    QObject::connect(&instance, &SingleInstance::activationRequested, gate, [gate] {
        if (gate->shown)
            gate->bringForward();
        else
            gate->pending = true;
    });
}
