/*
 * Carries out the FTP operations on libcurl. connect keeps or replaces the pooled CurlConnection
 * and reads the start folder. Every later operation needs open_ and hands perform a remote path,
 * whether that path is a folder, and a setup function that sets the operation's options on the
 * easy handle. A setup may run more than once, so each one resets its own output, reader or file.
 * The reply code left in lastReply_ decides folder creation and the MLSD fallback, and
 * changeRemoteFolder fills listing_, which the entry accessors read by index.
 */
#include "transfer/FtpClient.h"

#include "common/Errors.h"
#include "transfer/CurlConnection.h"
#include "transfer/CurlStreams.h"

#include <QFileInfo>

namespace {

QString cardReadFailure(const QString &localPath, const QString &cause)
{
    return QString("Cartão: não foi possível ler %1: \"%2\"").arg(localPath, cause);
}

} // namespace

FtpClient::FtpClient() : sockets_(std::make_unique<CurlSockets>()) {}

FtpClient::~FtpClient()
{
    replaceHandle(nullptr);
}

void FtpClient::configure(const FtpSettings &settings)
{
    settings_ = settings;
}

void FtpClient::setHost(const QString &host)
{
    host_ = host;
}

void FtpClient::setUser(const QString &user)
{
    user_ = user;
}

void FtpClient::setPassword(const QString &password)
{
    password_ = password;
}

void FtpClient::usePassiveDataConnections(bool passive)
{
    passive_ = passive;
}

int FtpClient::connect()
{
    lastFailure_.clear();
    open_ = false;
    listing_.clear();
    // A connection is reused only with a handle in hand, reuse on, the same settings key it was
    // opened with, and less than 30 s idle: idle for 31000 ms, it is replaced by a fresh handle
    // and a new login.
    const bool reusable = handle_ && settings_.reuseConnection && pooledKey_ == settingsKey() &&
                          idleSince_.isValid() && idleSince_.elapsed() < maxIdleMs;
    if (!reusable) {
        replaceHandle(std::make_unique<CurlConnection>());
        connectionUsed_ = false;
        pooledKey_ = settingsKey();
        // An empty request on the root: connects and logs in, transfers nothing.
        if (!perform("/", true, [](CURL *c) { curl_easy_setopt(c, CURLOPT_NOBODY, 1L); })) {
            drop();
            return 0;
        }
    }
    char *entryPath = nullptr;
    curl_easy_getinfo(handle_->curl.get(), CURLINFO_FTP_ENTRY_PATH, &entryPath);
    // A missing or relative entry path falls back to the root, and a trailing slash is added so
    // getFile can append a bare name: "/home/ftp" becomes "/home/ftp/".
    currentFolder_ = entryPath && *entryPath == '/' ? QString::fromUtf8(entryPath) : "/";
    if (!currentFolder_.endsWith('/'))
        currentFolder_ += '/';
    open_ = true;
    return 1;
}

void FtpClient::disconnect()
{
    open_ = false;
    if (!settings_.reuseConnection)
        drop(); // says QUIT and closes the connection
}

int FtpClient::createRemoteFolder(const QString &path)
{
    lastFailure_.clear();
    if (!open_ || !safeOnTheWire(path))
        return 0;
    // "*" keeps a refused MKD (the folder exists) from costing the connection; the reply
    // code still tells whether the folder was made.
    curl_slist *commands = curl_slist_append(nullptr, ("*MKD " + path).toUtf8().constData());
    const bool ok = perform("/", true, [commands](CURL *c) {
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(c, CURLOPT_QUOTE, commands);
    });
    curl_slist_free_all(commands);
    // A folder that already exists gets no 257, so this gives 0 for it while the connection stays
    // usable.
    return ok && lastReply_ == 257 ? 1 : 0;
}

bool FtpClient::list(const QString &path, const char *command, QByteArray &text)
{
    return perform(path, true, [&](CURL *c) {
        text.clear(); // a retried listing starts from nothing
        // A listing must fail for a path that is not a folder: change into it first.
        curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, command);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, appendToListing);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &text);
    });
}

int FtpClient::changeRemoteFolder(const QString &path)
{
    lastFailure_.clear();
    if (!open_)
        return 0;
    QByteArray text;
    // Once a server answers MLSD with 500 or 502, mlsdRefused_ stays set for this client and every
    // later call goes straight to LIST. A failed listing leaves listing_ and currentFolder_ as
    // they were.
    if (!mlsdRefused_) {
        if (list(path, "MLSD", text)) {
            listing_ = parseMlsd(text);
            currentFolder_ = path;
            return 1;
        }
        // 500 and 502: the server does not know MLSD (IIS); any other failure is the path's.
        if (lastReply_ != 500 && lastReply_ != 502)
            return 0;
        mlsdRefused_ = true;
    }
    if (!list(path, "LIST", text))
        return 0;
    listing_ = parseList(text);
    currentFolder_ = path;
    return 1;
}

int FtpClient::putFile(const QString &localPath, const QString &remotePath)
{
    lastFailure_.clear();
    if (!open_)
        return 0;
    const QFileInfo info(localPath);
    if (!info.exists() || info.isDir()) {
        lastFailure_ = cardReadFailure(localPath, "o arquivo não está mais no cartão");
        return 0;
    }
    // The reader starts reading the card on construction, before the transfer asks for any bytes.
    CardFile card{CardReader(localPath), false, {}};
    const auto stallLimit = std::chrono::seconds(settings_.stallTimeoutSeconds);
    bool cardStalled = false;
    // Between polls: bytes ready after a pause resume the transfer; a card that gives
    // nothing for as long as the stall limit allows ends it.
    tick_ = [&](CURL *c) {
        if (card.paused && card.reader.ready()) {
            card.paused = false;
            curl_easy_pause(c, CURLPAUSE_CONT);
        }
        // With stallTimeoutSeconds at 30, a transfer paused for 31 s with nothing from the card
        // makes tick_ return false, which ends the transfer.
        cardStalled = card.paused && card.reader.waitingFor() > stallLimit;
        return !cardStalled;
    };
    bool firstAttempt = true;
    const bool ok = perform(remotePath, false, [&](CURL *c) {
        // The reader already starts at the first byte, so only a retried attempt restarts it;
        // std::exchange returns the old flag and clears it.
        if (!std::exchange(firstAttempt, false))
            card.reader.restart();
        card.paused = false;
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(c, CURLOPT_READFUNCTION, readFromCard);
        curl_easy_setopt(c, CURLOPT_READDATA, &card);
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(info.size()));
    });
    // Cleared before card and cardStalled, which it holds by reference, go out of scope.
    tick_ = nullptr;
    // libcurl's own stall limit may strike first while the transfer waits for the card.
    cardStalled = cardStalled || (!ok && !abortRequested_ && card.paused && !card.reader.ready());
    // A card stall is reported ahead of any read failure the reader kept.
    if (cardStalled)
        lastFailure_ = cardReadFailure(
            localPath, QString("o cartão não entregou nada em %1 s").arg(stallLimit.count()));
    else if (!card.readFailure.isEmpty())
        lastFailure_ = cardReadFailure(localPath, card.readFailure);
    if (!ok)
        drop(); // the next attempt starts on a fresh connection
    return ok ? 1 : 0;
}

int FtpClient::getFile(const QString &remotePath, const QString &localPath, qint64 maxBytes)
{
    lastFailure_.clear();
    if (!open_)
        return 0;
    const QString path = remotePath.startsWith('/') ? remotePath : currentFolder_ + remotePath;
    BoundedFile target{QSaveFile(localPath), maxBytes, maxBytes};
    if (!target.file.open(QIODevice::WriteOnly)) {
        lastFailure_ = QString("Cartão: não foi possível gravar %1: \"%2\"")
                           .arg(localPath, target.file.errorString());
        return 0;
    }
    // The size is bounded twice: MAXFILESIZE refuses a file whose announced size is larger, and
    // writeToFile ends one that grows past the limit. restart empties the file for each attempt.
    const bool ok = perform(path, false, [&](CURL *c) {
        target.restart();
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, writeToFile);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &target);
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBytes));
    });
    // cancelWriting discards the temporary file, so a failed or oversized download leaves
    // localPath untouched; commit renames the file into place.
    if (!ok) {
        target.file.cancelWriting();
        return 0;
    }
    return target.file.commit() ? 1 : 0;
}

qint64 FtpClient::remoteSize(const QString &path)
{
    lastFailure_.clear();
    if (!open_)
        return -1;
    // Without a body libcurl asks the server's SIZE and transfers nothing.
    const bool ok = perform(path, false, [](CURL *c) { curl_easy_setopt(c, CURLOPT_NOBODY, 1L); });
    curl_off_t size = -1;
    if (ok)
        curl_easy_getinfo(handle_->curl.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
    return ok ? qint64(size) : -1;
}

int FtpClient::entryCount() const
{
    return int(listing_.size());
}

const FtpEntry &FtpClient::entry(int index) const
{
    // An index outside the listing throws FtpError naming that index, rather than returning a
    // dummy entry.
    if (index < 0 || index >= listing_.size())
        throw FtpError("a listagem não tem a entrada " + std::to_string(index));
    return listing_[index];
}

QString FtpClient::entryName(int index) const
{
    return entry(index).name;
}

int FtpClient::entryIsFolder(int index) const
{
    return entry(index).isFolder ? 1 : 0;
}

qint64 FtpClient::entrySize(int index) const
{
    return entry(index).size;
}
