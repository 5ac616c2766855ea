#include "transfer/FtpClient.h"

#include "common/AsyncTask.h"
#include "common/Errors.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include "transfer/CardReader.h"

#include <curl/curl.h>

#include <cctype>
#include <cstring>
#include <mutex>
#include <set>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#include <unistd.h>
#endif

// Every socket libcurl opens for one client, so that a stop can cut them all at once: a
// reply or a QUIT that would be awaited then fails at once instead.
struct FtpClient::Sockets {
    std::mutex lock;
    std::set<curl_socket_t> open;

    void shutDownAll()
    {
        const std::lock_guard guard(lock);
        for (const curl_socket_t s : open)
            shutdown(s, shutBoth);
    }

#ifdef Q_OS_WIN
    static constexpr int shutBoth = SD_BOTH;
#else
    static constexpr int shutBoth = SHUT_RDWR;
#endif
};

namespace {

curl_socket_t openSocket(void *target, curlsocktype, curl_sockaddr *address)
{
    const curl_socket_t s = socket(address->family, address->socktype, address->protocol);
    if (s != CURL_SOCKET_BAD) {
        auto *sockets = static_cast<FtpClient::Sockets *>(target);
        const std::lock_guard guard(sockets->lock);
        sockets->open.insert(s);
    }
    return s;
}

int closeSocket(void *target, curl_socket_t s)
{
    auto *sockets = static_cast<FtpClient::Sockets *>(target);
    {
        const std::lock_guard guard(sockets->lock);
        sockets->open.erase(s);
    }
#ifdef Q_OS_WIN
    return closesocket(s);
#else
    return close(s);
#endif
}

// The longest a closing connection waits for the server's answer to QUIT.
constexpr long quitWaitSeconds = 2;

} // namespace

// One easy handle driven through a multi handle of its own, whose connection cache keeps
// the logged-in connection from one operation to the next.
struct FtpClient::Handle {
    struct EasyCleanup {
        void operator()(CURL *c) const { curl_easy_cleanup(c); }
    };
    struct MultiCleanup {
        void operator()(CURLM *m) const { curl_multi_cleanup(m); }
    };
    // Declared first, so the connections it holds are closed last.
    std::unique_ptr<CURLM, MultiCleanup> multi{curl_multi_init()};
    std::unique_ptr<CURL, EasyCleanup> curl{curl_easy_init()};

    ~Handle()
    {
        // The cache closes its connections with a handle of its own, which waits for the
        // reply to QUIT as long as the last handle added to the cache would wait for any
        // reply: that handle, briefly added, bounds the wait.
        curl_easy_reset(curl.get());
        curl_easy_setopt(curl.get(), CURLOPT_SERVER_RESPONSE_TIMEOUT, quitWaitSeconds);
        curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
        if (curl_multi_add_handle(multi.get(), curl.get()) == CURLM_OK)
            curl_multi_remove_handle(multi.get(), curl.get());
    }

    // Runs the transfer set on `curl` to its end, or until `goOn` says no. curl_easy_perform
    // (libcurl 7.88) can sit in a poll for up to a second when a reply it waits for is
    // already buffered; driving the transfer here bounds every wait to a few milliseconds.
    CURLcode perform(const std::function<bool()> &goOn)
    {
        constexpr int longestPollMs = 2;
        CURL *easy = curl.get();
        CURLM *m = multi.get();
        if (curl_multi_add_handle(m, easy) != CURLM_OK)
            return CURLE_FAILED_INIT;
        int running = 1;
        while (running > 0) {
            if (!goOn()) {
                curl_multi_remove_handle(m, easy);
                return CURLE_ABORTED_BY_CALLBACK;
            }
            if (curl_multi_perform(m, &running) != CURLM_OK)
                break;
            if (running > 0) {
                long due = -1;
                curl_multi_timeout(m, &due);
                const int wait = due < 0 || due > longestPollMs ? longestPollMs : int(due);
                curl_multi_poll(m, nullptr, 0, wait, nullptr);
            }
        }
        CURLcode result = CURLE_FAILED_INIT;
        int left = 0;
        while (CURLMsg *message = curl_multi_info_read(m, &left))
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
                result = message->data.result;
        curl_multi_remove_handle(m, easy);
        return result;
    }
};

namespace {

// A listing larger than this is not a listing the program can use.
constexpr qsizetype maxListingBytes = 16 * 1024 * 1024;

// Control characters in a name could end an FTP command early and start another.
bool safeOnTheWire(const QString &path)
{
    for (const QChar c : path)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

QByteArray escaped(CURL *curl, const QString &segment)
{
    const QByteArray utf8 = segment.toUtf8();
    char *e = curl_easy_escape(curl, utf8.constData(), int(utf8.size()));
    QByteArray result(e);
    curl_free(e);
    return result;
}

size_t appendToBuffer(char *data, size_t size, size_t count, void *target)
{
    auto *buffer = static_cast<QByteArray *>(target);
    if (buffer->size() + qsizetype(size * count) > maxListingBytes)
        return 0; // ends the transfer with an error
    buffer->append(data, qsizetype(size * count));
    return size * count;
}

// A card file being sent, read on a reader of its own. While no bytes are ready the
// transfer pauses; the loop that drives it resumes it once they are. A read that fails ends
// the transfer and keeps its cause, so the failure names the card, not the server.
struct CardFile {
    CardReader reader;
    bool paused = false;
    QString readFailure;
};

size_t readFromCard(char *data, size_t size, size_t count, void *source)
{
    auto *card = static_cast<CardFile *>(source);
    size_t taken = 0;
    switch (card->reader.take(data, size * count, taken)) {
    case CardReader::Status::Data: return taken;
    case CardReader::Status::End: return 0;
    case CardReader::Status::NotYet: card->paused = true; return CURL_READFUNC_PAUSE;
    case CardReader::Status::Failed: break;
    }
    card->readFailure = card->reader.failure();
    return CURL_READFUNC_ABORT;
}

struct BoundedFile {
    QSaveFile file;
    qint64 bytesLeft;
    qint64 limit;

    // Every attempt writes the file from its first byte: a retry never appends.
    void restart()
    {
        bytesLeft = limit;
        file.seek(0);
        file.resize(0);
    }
};

size_t writeToFile(char *data, size_t size, size_t count, void *target)
{
    auto *bounded = static_cast<BoundedFile *>(target);
    const qint64 bytes = qint64(size * count);
    if (bytes > bounded->bytesLeft)
        return 0; // more than the caller accepts: ends the transfer with an error
    bounded->bytesLeft -= bytes;
    const qint64 put = bounded->file.write(data, bytes);
    return put < 0 ? 0 : size_t(put);
}

// What the replies that end an operation mean, for the failure's details.
QString replyMeaning(long reply)
{
    switch (reply) {
    case 0: return "nenhuma resposta do servidor";
    case 421: return "serviço indisponível, conexão encerrada pelo servidor";
    case 425: return "não foi possível abrir a conexão de dados";
    case 426: return "conexão de dados encerrada, transferência abortada";
    case 450: return "arquivo indisponível no momento";
    case 451: return "ação abortada por erro local do servidor";
    case 452: return "espaço insuficiente no servidor";
    case 500: case 501: case 502: return "comando não reconhecido pelo servidor";
    case 530: return "login recusado (usuário ou senha)";
    case 550: return "arquivo ou pasta inexistente ou sem permissão";
    case 552: return "cota de armazenamento excedida";
    case 553: return "nome de arquivo não permitido";
    default: return reply >= 400 ? "falha informada pelo servidor" : "resposta sem erro";
    }
}

bool isFinalReplyLine(const char *data, size_t size)
{
    return size >= 4 && std::isdigit(uchar(data[0])) && std::isdigit(uchar(data[1])) &&
           std::isdigit(uchar(data[2])) && data[3] == ' ';
}

// What one operation exchanged with the server, so a failure can tell whether the server
// had closed an idle connection before the operation began.
struct Exchange {
    int commandsSent = 0;
    int repliesReceived = 0; // that answered a command: a parting 421 answers none
    qint64 dataBytes = 0;
};

// libcurl's account of the exchange, on the worker thread.
int countExchange(CURL *, curl_infotype type, char *data, size_t size, void *target)
{
    auto *exchange = static_cast<Exchange *>(target);
    if (type == CURLINFO_HEADER_OUT)
        ++exchange->commandsSent;
    else if (type == CURLINFO_HEADER_IN && isFinalReplyLine(data, size) && std::strncmp(data, "421", 3) != 0)
        ++exchange->repliesReceived;
    else if (type == CURLINFO_DATA_IN || type == CURLINFO_DATA_OUT)
        exchange->dataBytes += qint64(size);
    return 0;
}

QString cardReadFailure(const QString &localPath, const QString &cause)
{
    return QString("Cartão: não foi possível ler %1: \"%2\"").arg(localPath, cause);
}

} // namespace


// libcurl's progress report, on the worker thread: counts the bytes and stops the
// transfer when asked to.
int reportTransfer(void *client, long long, long long downloaded, long long, long long uploaded)
{
    auto *ftp = static_cast<FtpClient *>(client);
    ftp->transferred_ = qMax(downloaded, uploaded);
    return ftp->abortRequested_ ? 1 : 0;
}

FtpClient::FtpClient() : sockets_(std::make_unique<Sockets>()) {}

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

void FtpClient::setOption27(int value)
{
    passive_ = value == 1;
}

QString FtpClient::settingsKey() const
{
    return QStringList{host_, QString::number(settings_.port), user_, password_,
                       QString::number(passive_), QString::number(settings_.requireTls)}
        .join(QChar(0));
}

void FtpClient::replaceHandle(std::unique_ptr<Handle> next)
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
    const bool closedWhileIdle = !timedOut && commandsSent_ <= 1 && repliesReceived_ == 0 && !movedAnyByte_;
    if (ok || !pooled || !closedWhileIdle)
        return ok;
    replaceHandle(std::make_unique<Handle>());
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
    QByteArray url = "ftp://" + escaped(curl, host_) + ':' + QByteArray::number(settings_.port) +
                     "/%2F";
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
    curl_easy_setopt(curl, CURLOPT_USE_SSL, settings_.requireTls ? CURLUSESSL_ALL : CURLUSESSL_NONE);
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
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, openSocket);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, sockets_.get());
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, closeSocket);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, sockets_.get());
    char reason[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, reason);
    setup(curl);

    Handle &handle = *handle_;
    const auto goOn = [this, curl] { return !abortRequested_ && (!tick_ || tick_(curl)); };
    const CURLcode result = AsyncTask::run([&handle, &goOn] { return handle.perform(goOn); });
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &lastReply_);
    lastResult_ = result;
    commandsSent_ = exchange.commandsSent;
    repliesReceived_ = exchange.repliesReceived;
    movedAnyByte_ = exchange.dataBytes > 0;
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

int FtpClient::connect()
{
    lastFailure_.clear();
    open_ = false;
    listing_.clear();
    const bool reusable = handle_ && settings_.reuseConnection && pooledKey_ == settingsKey() &&
                          idleSince_.isValid() && idleSince_.elapsed() < maxIdleMs;
    if (!reusable) {
        replaceHandle(std::make_unique<Handle>());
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
    return ok && lastReply_ == 257 ? 1 : 0;
}

bool FtpClient::list(const QString &path, const char *command, QByteArray &text)
{
    return perform(path, true, [&](CURL *c) {
        text.clear(); // a retried listing starts from nothing
        // A listing must fail for a path that is not a folder: change into it first.
        curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, command);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, appendToBuffer);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &text);
    });
}

int FtpClient::changeRemoteFolder(const QString &path)
{
    lastFailure_.clear();
    if (!open_)
        return 0;
    QByteArray text;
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
        cardStalled = card.paused && card.reader.waitingFor() > stallLimit;
        return !cardStalled;
    };
    bool firstAttempt = true;
    const bool ok = perform(remotePath, false, [&](CURL *c) {
        if (!std::exchange(firstAttempt, false))
            card.reader.restart();
        card.paused = false;
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(c, CURLOPT_READFUNCTION, readFromCard);
        curl_easy_setopt(c, CURLOPT_READDATA, &card);
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(info.size()));
    });
    tick_ = nullptr;
    // libcurl's own stall limit may strike first while the transfer waits for the card.
    cardStalled = cardStalled || (!ok && !abortRequested_ && card.paused && !card.reader.ready());
    if (cardStalled)
        lastFailure_ = cardReadFailure(localPath, QString("o cartão não entregou nada em %1 s").arg(stallLimit.count()));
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
        lastFailure_ = QString("Cartão: não foi possível gravar %1: \"%2\"").arg(localPath, target.file.errorString());
        return 0;
    }
    const bool ok = perform(path, false, [&](CURL *c) {
        target.restart();
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, writeToFile);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &target);
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBytes));
    });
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

QString FtpClient::entryName(int index) const
{
    if (index < 0 || index >= listing_.size())
        throw FtpError("a listagem não tem a entrada " + std::to_string(index));
    return listing_[index].name;
}

int FtpClient::entryIsFolder(int index) const
{
    if (index < 0 || index >= listing_.size())
        throw FtpError("a listagem não tem a entrada " + std::to_string(index));
    return listing_[index].isFolder ? 1 : 0;
}

qint64 FtpClient::entrySize(int index) const
{
    if (index < 0 || index >= listing_.size())
        throw FtpError("a listagem não tem a entrada " + std::to_string(index));
    return listing_[index].size;
}
