#pragma once

#include "common/Settings.h"
#include "transfer/FtpListing.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>

typedef void CURL;
class CurlSockets;
struct CurlConnection;

// The FTP component, on libcurl. Every path it is given is absolute from the account's
// root; each segment is escaped on the wire, so any name makes the round trip. Results
// follow the component's convention: 1 is success, anything else a failure.
//
// Inner working: while connection reuse is on, the logged-in control connection outlives
// disconnect() and serves the next connect() with the same settings, so a tree of many
// files logs in once; after 30 s idle it is replaced, and an operation that the server cut
// short on a pooled connection is tried once more on a fresh login. A failed put drops
// the connection, so the next attempt starts afresh. Connect, reply and slow-transfer
// time-outs keep anything from hanging. One client serves one thread at a time; several
// clients may work at once (one connection each).
class FtpClient {
public:
    FtpClient();
    ~FtpClient();
    FtpClient(const FtpClient &) = delete;
    FtpClient &operator=(const FtpClient &) = delete;

    // Port, time-outs, TLS and connection reuse; kept for the next connect.
    void configure(const FtpSettings &settings);
    void setHost(const QString &host);
    void setUser(const QString &user);
    void setPassword(const QString &password);
    // Passive data connections (the server opens the data port) or active ones: the FTP
    // control's option 27.
    void usePassiveDataConnections(bool passive);

    // Opens the session and logs in; the current folder becomes the account's start folder.
    int connect();
    // Closes the session; nothing happens when none is open.
    void disconnect();
    // Closes the connection too, awaiting the server's goodbye briefly (not after a stop).
    void close() { drop(); }
    // True while a session is open, from a successful connect() to disconnect().
    bool isConnected() const { return open_; }

    int createRemoteFolder(const QString &path);
    // On success `path` is current and the listing describes it.
    int changeRemoteFolder(const QString &path);
    // Streams a local file to an absolute remote path.
    int putFile(const QString &localPath, const QString &remotePath);
    // Fetches an absolute remote path, or a bare name in the current folder. The bytes go
    // to a temporary file beside `localPath`, renamed over it only once complete. A file
    // larger than `maxBytes` fails and leaves nothing.
    int getFile(const QString &remotePath, const QString &localPath,
                qint64 maxBytes = std::numeric_limits<qint64>::max());

    // A remote file's size as the server's SIZE gives it, or -1 when it gives none.
    qint64 remoteSize(const QString &path);

    int entryCount() const;
    // Throw FtpError for an entry number outside the listing.
    QString entryName(int index) const;
    int entryIsFolder(int index) const;
    // The entry's size in bytes, or -1 when the listing gives none.
    qint64 entrySize(int index) const;

    QString currentRemoteFolder() const { return currentFolder_; }

    // Ends the transfer under way at once, whatever it waits for, and every later operation
    // fails until clearAbort(); the connection is then closed without a word. Safe to call
    // from any thread.
    void requestAbort();
    void clearAbort() { abortRequested_ = false; }
    // Bytes sent or received so far by the operation under way. Safe from any thread.
    qint64 transferredBytes() const { return transferred_; }
    // The quickest reply to a command this client has had: about the line's round trip.
    qint64 fastestReplyNs() const { return fastestReplyNs_; }
    // What the last failed operation met, for whoever looks into a failure: the server's
    // last reply with its meaning, and libcurl's reason. Never holds the password.
    QString lastFailure() const { return lastFailure_; }

private:
    bool perform(const QString &path, bool isFolder, const std::function<void(CURL *)> &setup);
    bool performOnce(const QString &path, bool isFolder, const std::function<void(CURL *)> &setup);
    bool list(const QString &path, const char *command, QByteArray &text);
    // The listing's entry; throws FtpError for a number outside it.
    const FtpEntry &entry(int index) const;
    QString settingsKey() const;
    static bool safeOnTheWire(const QString &path);
    void drop();
    // Closes the connection in hand (on a worker: closing awaits the server's goodbye, at
    // most a couple of seconds) and takes `next` in its place.
    void replaceHandle(std::unique_ptr<CurlConnection> next);

    std::unique_ptr<CurlSockets> sockets_; // outlives every handle and its connections

    std::unique_ptr<CurlConnection> handle_;
    QString pooledKey_;
    FtpSettings settings_;
    QString host_, user_, password_;
    bool passive_ = true;
    bool open_ = false;
    bool connectionUsed_ = false; // the connection has served an operation already
    QElapsedTimer idleSince_;
    static constexpr qint64 maxIdleMs = 30 * 1000;
    bool mlsdRefused_ = false;
    long lastReply_ = 0;
    // What the last operation met: libcurl's code, the commands it sent, the replies that
    // answered one, and whether any byte of data moved.
    int lastResult_ = 0;
    int commandsSent_ = 0;
    int repliesReceived_ = 0;
    bool movedAnyByte_ = false;
    QString currentFolder_;
    QList<FtpEntry> listing_;
    QString lastFailure_;
    std::atomic<bool> abortRequested_ = false;
    std::atomic<qint64> transferred_ = 0;
    std::atomic<qint64> fastestReplyNs_ = std::numeric_limits<qint64>::max();
    // Asked between polls of the operation under way whether to go on.
    std::function<bool(CURL *)> tick_;

    friend int reportTransfer(void *, long long, long long, long long, long long);
};
