// How the client runs one operation: on its pooled libcurl connection, with the options
// every operation shares, once more after a connection the server closed while idle, and
// with the details of what went wrong.
#include "transfer/FtpClient.h"

#include "common/AsyncTask.h"
#include "transfer/CurlConnection.h"
#include "transfer/FtpReplies.h"

#include <QStringList>

namespace {

QByteArray escaped(CURL *curl, const QString &segment)
{
    const QByteArray utf8 = segment.toUtf8();
    char *e = curl_easy_escape(curl, utf8.constData(), int(utf8.size()));
    QByteArray result(e);
    curl_free(e);
    return result;
}

} // namespace

bool FtpClient::safeOnTheWire(const QString &path)
{
    // Control characters in a name could end an FTP command early and start another.
    for (const QChar c : path)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

// libcurl's progress report, on the worker thread: counts the bytes and stops the
// transfer when asked to.
int reportTransfer(void *client, long long, long long downloaded, long long, long long uploaded)
{
    auto *ftp = static_cast<FtpClient *>(client);
    ftp->transferred_ = qMax(downloaded, uploaded);
    return ftp->abortRequested_ ? 1 : 0;
}

QString FtpClient::settingsKey() const
{
    return QStringList{
        host_,     QString::number(settings_.port), user_,
        password_, QString::number(passive_),       QString::number(settings_.requireTls)}
        .join(QChar(0));
}

void FtpClient::replaceHandle(std::unique_ptr<CurlConnection> next)
{
    // Closing says QUIT and waits for the answer: never on the window's thread.
    if (handle_) {
        if (abortRequested_)
            sockets_->shutDownAll(); // after a stop nothing is awaited
        AsyncTask::run([this] { handle_.reset(); });
    }
    handle_ = std::move(next);
}

void FtpClient::drop()
{
    replaceHandle(nullptr);
    connectionUsed_ = false;
    open_ = false;
}

void FtpClient::requestAbort()
{
    abortRequested_ = true;
    sockets_->shutDownAll();
}

bool FtpClient::perform(const QString &path, bool isFolder,
                        const std::function<void(CURL *)> &setup)
{
    const bool pooled = connectionUsed_;
    const bool ok = performOnce(path, isFolder, setup);
    // A pooled connection the server closed while it sat idle fails the first command before
    // the server could answer it (nothing, or its parting 421): once more on a fresh login.
    // Never after a time-out, a reply, or a byte moved: the operation may have had effects.
    // (libcurl reports the parting 421 as a time-out too.)
    const bool timedOut = lastResult_ == CURLE_OPERATION_TIMEDOUT && lastReply_ != 421;
    const bool closedWhileIdle =
        !timedOut && commandsSent_ <= 1 && repliesReceived_ == 0 && !movedAnyByte_;
    if (ok || !pooled || !closedWhileIdle)
        return ok;
    replaceHandle(std::make_unique<CurlConnection>());
    connectionUsed_ = false;
    return performOnce(path, isFolder, setup);
}

bool FtpClient::performOnce(const QString &path, bool isFolder,
                            const std::function<void(CURL *)> &setup)
{
    lastReply_ = 0;
    lastResult_ = CURLE_OK;
    commandsSent_ = 0;
    repliesReceived_ = 0;
    movedAnyByte_ = false;
    transferred_ = 0;
    if (abortRequested_) {
        lastFailure_ = "FTP: operação interrompida a pedido do usuário";
        return false;
    }
    if (!handle_ || !safeOnTheWire(path)) {
        lastFailure_ = "FTP: sem conexão, ou caminho impróprio para o servidor: " + path;
        return false;
    }
    CURL *curl = handle_->curl.get();
    curl_easy_reset(curl); // keeps the connection; clears the last operation's options

    // "%2F" makes the path absolute from the account's root, not from the login folder.
    QByteArray url =
        "ftp://" + escaped(curl, host_) + ':' + QByteArray::number(settings_.port) + "/%2F";
    const QStringList segments = path.split('/', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < segments.size(); ++i)
        url += (i ? "/" : "") + escaped(curl, segments[i]);
    if (isFolder)
        url += '/';

    const QByteArray user = user_.toUtf8(), password = password_.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(settings_.connectTimeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(settings_.replyTimeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, long(settings_.stallBytesPerSecond));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(settings_.stallTimeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_USE_SSL,
                     settings_.requireTls ? CURLUSESSL_ALL : CURLUSESSL_NONE);
    if (!passive_)
        curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
    // Transfers name the file by its absolute path: no CWD before each one.
    curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, reportTransfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, countExchange);
    Exchange exchange;
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L); // feeds countExchange; prints nothing
    sockets_->attach(curl);
    char reason[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, reason);
    setup(curl);

    CurlConnection &handle = *handle_;
    const auto goOn = [this, curl] { return !abortRequested_ && (!tick_ || tick_(curl)); };
    const CURLcode result = AsyncTask::run([&handle, &goOn] { return handle.perform(goOn); });
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &lastReply_);
    lastResult_ = result;
    commandsSent_ = exchange.commandsSent;
    repliesReceived_ = exchange.repliesReceived;
    movedAnyByte_ = exchange.dataBytes > 0;
    fastestReplyNs_ = std::min(fastestReplyNs_.load(), exchange.fastestReplyNs);
    transferred_ = 0; // the operation is over: its bytes count as done, not under way
    if (result != CURLE_OK)
        lastFailure_ = QString("FTP: %1 %2: última resposta %3 (%4); motivo: \"%5\"")
                           .arg(path.endsWith('/') || isFolder ? "pasta" : "arquivo", path)
                           .arg(lastReply_)
                           .arg(replyMeaning(lastReply_),
                                QString::fromUtf8(*reason ? reason : curl_easy_strerror(result)));
    idleSince_.start();
    if (result == CURLE_OK)
        connectionUsed_ = true;
    return result == CURLE_OK;
}
