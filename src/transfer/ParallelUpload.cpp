#include "transfer/ParallelUpload.h"

#include "transfer/FtpSession.h"
#include "transfer/UploadSchedule.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMap>

#include <condition_variable>
#include <thread>

namespace {

constexpr int attemptsPerFile = 4;

// A sending starts with this many connections (or fewer, when fewer are allowed or there is
// less to do). Two: where the server or the computer is the limit, as on a local network,
// fewer connections are faster.
constexpr int startingConnections = 2;
// Over a line whose round trip is this long or longer (one beyond a local network), each
// connection waits for replies most of the time, and every added one hides more of that
// wait, also where the line's bandwidth is the limit (one connection's wait is another's
// sending): as soon as its fastest files show it, such a sending goes to the ceiling. The
// fastest of a few files per connection: the smallest of them costs its three replies and
// little more.
constexpr qint64 farReplyNs = 5'000'000;
constexpr int filesToJudgeTheLine = 4; // per connection
constexpr auto paceLook = std::chrono::milliseconds(20);
constexpr auto shortestWindow = std::chrono::milliseconds(300);
constexpr int fileWork = 3, folderWork = 1, listingWork = 5; // the replies each costs
constexpr qint64 workPerWindow = 10 * fileWork; // per connection

// The folder part of a path below the roots: empty for a file at the root.
QString folderOf(const QString &relativePath)
{
    const qsizetype slash = relativePath.lastIndexOf('/');
    return slash < 0 ? QString() : relativePath.left(slash);
}

QString nameOf(const QString &relativePath)
{
    return relativePath.mid(relativePath.lastIndexOf('/') + 1);
}

// Sizes the check finds besides a real one.
constexpr qint64 missing = -2, unknown = -1;

QString whatTheServerHolds(qint64 found, qint64 expected)
{
    if (found == missing)
        return "FTP: o arquivo não está no servidor depois do envio";
    if (found == unknown)
        return "FTP: o servidor não informa o tamanho do arquivo";
    return QString("FTP: o servidor guarda %1 dos %2 bytes do arquivo").arg(found).arg(expected);
}

} // namespace

ParallelUpload::ParallelUpload(FtpClient &first, const FtpSettings &settings, QString localRoot,
                               QString remoteRoot, QStringList folders, QList<File> files, int connections,
                               std::function<bool()> stopped)
    : settings_(settings), localRoot_(std::move(localRoot)), remoteRoot_(std::move(remoteRoot)),
      folders_(std::move(folders)), files_(files.begin(), files.end()), connections_(qMax(1, connections)),
      stopped_(std::move(stopped)), first_(first), whole_(files_.size(), 0), counted_(files_.size(), 0),
      found_(files_.size(), missing)
{
    QHash<QString, qsizetype> folderIndex;
    for (qsizetype f = 0; f < folders_.size(); ++f)
        folderIndex.insert(folders_[f], f);
    for (const QString &folder : folders_)
        folderParent_.push_back(folderIndex.value(folderOf(folder), -1));
    for (const File &file : files_)
        fileFolder_.push_back(folderIndex.value(folderOf(file.relativePath), -1));
    clients_.push_back(&first_);
    login_.push_back(Login::NotYet);
}

ParallelUpload::~ParallelUpload() = default;

QMap<QString, QList<qsizetype>> ParallelUpload::filesByFolder(const QList<qsizetype> &files) const
{
    QMap<QString, QList<qsizetype>> byFolder;
    for (const qsizetype i : files)
        byFolder[folderOf(files_[size_t(i)].relativePath)] << i;
    return byFolder;
}

QList<qsizetype> ParallelUpload::allFiles() const
{
    QList<qsizetype> all;
    for (size_t i = 0; i < files_.size(); ++i)
        all << qsizetype(i);
    return all;
}

bool ParallelUpload::run()
{
    const QList<qsizetype> all = allFiles();
    QList<qsizetype> folders;
    for (qsizetype f = 0; f < folders_.size(); ++f)
        folders << f;
    sendAll(folders, all, checkOnServer);
    QList<qsizetype> stored; // the server said it took them, and the check did not find them whole yet
    for (qsizetype i : all)
        if (counted_[size_t(i)] && !whole_[size_t(i)])
            stored << i;
    const bool sent = !failed_ && !stopped_();
    if (failed_) { // the others abandoned their files; the check needs them again
        const std::lock_guard guard(lock_);
        for (FtpClient *client : clients_)
            client->clearAbort();
    }
    if (!stopped_())
        checkRounds(stored, sent); // after a failure only to know what arrived whole
    finish();
    return sent && !failed_ && !stopped_() && size_t(filesDone_) == files_.size() &&
           std::all_of(whole_.begin(), whole_.end(), [](char w) { return w != 0; });
}

bool ParallelUpload::checkAndMend()
{
    std::fill(counted_.begin(), counted_.end(), 1); // their bytes were counted by the sender
    const bool whole = checkRounds(allFiles(), true);
    finish();
    return whole;
}

void ParallelUpload::checkOnly()
{
    std::fill(counted_.begin(), counted_.end(), 1);
    checkRounds(allFiles(), false);
    finish();
}

void ParallelUpload::finish()
{
    std::vector<std::unique_ptr<FtpClient>> extra;
    {
        const std::lock_guard guard(lock_);
        extra.swap(others_);
        clients_.resize(1);
        login_.resize(1);
    }
    extra.clear(); // closes their connections here, on the sending's thread
    first_.clearAbort(); // the session goes on serving its owner
}

void ParallelUpload::abortAll()
{
    const std::lock_guard guard(lock_);
    for (FtpClient *client : clients_)
        client->requestAbort();
}

qint64 ParallelUpload::bytesMoved() const
{
    qint64 moved = bytesDone_;
    const std::lock_guard guard(lock_);
    for (const FtpClient *client : clients_)
        moved += client->transferredBytes();
    return moved;
}

void ParallelUpload::runOverConnections(qsizetype wanted, const std::function<void(FtpClient &)> &work, bool grow)
{
    std::mutex endLock;
    std::condition_variable ended;
    int running = 0;
    std::vector<std::thread> workers;
    const auto start = [&](size_t c) {
        {
            const std::lock_guard guard(endLock);
            ++running;
        }
        workers.emplace_back([&, c] {
            FtpClient &ftp = *clients_[c];
            if (login_[c] != Login::NotYet || logIn(c))
                work(ftp);
            // Nothing left to take: a connection still logging in (a server that accepts
            // and never greets) must not hold up the end.
            {
                const std::lock_guard guard(lock_);
                for (size_t other = 0; other < clients_.size(); ++other)
                    if (login_[other] == Login::UnderWay)
                        clients_[other]->requestAbort();
            }
            const std::lock_guard guard(endLock);
            --running;
            ended.notify_all();
        });
    };
    // Takes the next client to join, making one when all that exist take part already;
    // nothing when `limit` are at work or none may be added.
    std::vector<size_t> taking;
    const auto join = [&](qsizetype limit) -> std::optional<size_t> {
        const std::lock_guard guard(lock_);
        if (qsizetype(taking.size()) >= limit)
            return std::nullopt;
        for (size_t c = 0; c < clients_.size(); ++c)
            if (login_[c] != Login::GivenUp && std::find(taking.begin(), taking.end(), c) == taking.end()) {
                taking.push_back(c);
                return c;
            }
        if (!grow || int(clients_.size()) >= connections_)
            return std::nullopt;
        taking.push_back(clients_.size());
        clients_.push_back(others_.emplace_back(std::make_unique<FtpClient>()).get());
        login_.push_back(Login::NotYet);
        if (stopped_())
            clients_.back()->requestAbort(); // abortAll() came before it
        return taking.back();
    };
    const qsizetype first = grow ? qMin<qsizetype>(wanted, startingConnections) : qMax<qsizetype>(1, wanted);
    while (join(first)) {
    }
    {
        const std::lock_guard guard(lock_);
        working_ = int(taking.size());
        if (!stopped_()) // a login given up at the end of the last step left its mark
            for (const size_t c : taking)
                clients_[c]->clearAbort();
    }
    connectionsUsed_ = qMax(connectionsUsed_.load(), int(taking.size()));
    for (const size_t c : std::vector<size_t>(taking))
        start(c);

    // While the jobs last, more connections as long as they pay off. Over a far line, as
    // many as allowed at once. Near the server, one more is tried and the connections double
    // while the pace rises clearly: the pace is the work done (a file weighs as its three
    // replies, a folder as its one) over a window that starts once every connection has
    // logged in and lasts until each has done about ten files' worth, long enough that the
    // mix of large and small files evens out.
    const auto loggingIn = [&] {
        const std::lock_guard guard(lock_);
        return std::any_of(taking.begin(), taking.end(),
                           [&](size_t c) { return login_[c] == Login::NotYet || login_[c] == Login::UnderWay; });
    };
    const auto add = [&](qsizetype more) {
        qsizetype added = 0;
        while (added < more)
            if (const auto c = join(wanted)) {
                ++working_;
                start(*c);
                ++added;
            } else {
                break;
            }
        connectionsUsed_ = qMax(connectionsUsed_.load(), int(taking.size()));
        return added;
    };
    QElapsedTimer clock;
    double paceBefore = -1;
    int connectionsBefore = 0;
    qint64 workBefore = 0;
    bool measuring = false;
    std::unique_lock guard(endLock);
    while (grow && !ended.wait_for(guard, paceLook, [&] { return running == 0; })) {
        if (halted() || running < int(taking.size()))
            break; // the jobs are running out: no connection is wanted any more
        const int now = int(taking.size());
        if (filesTimed_ >= filesToJudgeTheLine * now && fastestFileNs_ >= 3 * farReplyNs) {
            guard.unlock();
            add(wanted);
            guard.lock();
            break;
        }
        guard.unlock();
        const bool ready = !loggingIn();
        guard.lock();
        const qint64 done = workDone_;
        if (!ready || !measuring) {
            measuring = ready;
            workBefore = done;
            clock.start();
            continue;
        }
        if (clock.elapsed() < shortestWindow.count() || done - workBefore < workPerWindow * now)
            continue;
        const double pace = double(done - workBefore) * 1000 / double(clock.elapsed());
        // The first step tries one more; then the connections double while they pay off.
        if (paceBefore >= 0 && !worthMoreConnections(pace, paceBefore, now, connectionsBefore))
            break;
        const int more = paceBefore < 0 ? 1 : now;
        paceBefore = pace;
        connectionsBefore = now;
        measuring = false;
        guard.unlock();
        const qsizetype added = add(more);
        guard.lock();
        if (added == 0)
            break;
    }
    guard.unlock();
    for (std::thread &worker : workers)
        worker.join();
}

bool ParallelUpload::worthMoreConnections(double pace, double paceBefore, int connections, int connectionsBefore)
{
    // Three quarters of what they would add if only round trips held the sending up: a
    // server near by paces unevenly, by a quarter from one window to the next.
    const double gainIfOnlyRoundTrips = double(connections - connectionsBefore) / std::max(1, connectionsBefore);
    return pace >= paceBefore * (1.0 + 0.75 * gainIfOnlyRoundTrips);
}

bool ParallelUpload::logIn(size_t c)
{
    FtpClient &ftp = *clients_[c];
    {
        const std::lock_guard guard(lock_);
        login_[c] = Login::UnderWay;
    }
    FtpSession(ftp, settings_).ConectaFtp();
    const std::lock_guard guard(lock_);
    if (!ftp.isConnected() && stepAside()) {
        login_[c] = Login::GivenUp; // later steps do without it
        return false;
    }
    login_[c] = Login::Done;
    return true;
}

void ParallelUpload::sendAll(const QList<qsizetype> &folders, const QList<qsizetype> &files, bool checkAsStored)
{
    UploadSchedule schedule(folderParent_, fileFolder_, folders, files);
    const QMap<QString, QList<qsizetype>> byFolder = filesByFolder(files);
    QHash<QString, qsizetype> toSend; // per folder: its files still to be sent
    for (auto it = byFolder.begin(); it != byFolder.end(); ++it)
        toSend.insert(it.key(), it->size());
    runOverConnections(
        folders.size() + files.size(),
        [&](FtpClient &ftp) {
            while (const auto job = schedule.take([this] { return halted(); })) {
                if (job->kind == UploadSchedule::Job::Kind::Folder) {
                    makeFolder(ftp, folders_[job->index]);
                    schedule.finished(*job);
                    continue;
                }
                sendOne(ftp, size_t(job->index));
                schedule.finished(*job);
                const QString folder = folderOf(files_[size_t(job->index)].relativePath);
                bool last;
                {
                    const std::lock_guard guard(lock_);
                    last = --toSend[folder] == 0;
                }
                // The folder's last file is stored: its listing now, while the other
                // connections still send, saves the wait for it at the end.
                if (last && checkAsStored && !halted()) {
                    QList<qsizetype> notWhole;
                    checkFolder(ftp, folder, byFolder.value(folder), notWhole);
                    workDone_ += listingWork;
                }
            }
        },
        true);
}

void ParallelUpload::makeFolder(FtpClient &ftp, const QString &folder)
{
    // As when sent one by one: a folder that cannot be made fails its files' stores.
    FtpSession session(ftp, settings_);
    session.ConectaFtp();
    ftp.createRemoteFolder(remoteRoot_ + folder);
    session.DesconectaFtp();
    workDone_ += folderWork;
}

void ParallelUpload::sendOne(FtpClient &ftp, size_t i)
{
    File &file = files_[i];
    QElapsedTimer sending;
    sending.start();
    if (!sendFile(ftp, file)) {
        if (!stopped_())
            fail(file.relativePath, ftp.lastFailure());
        return;
    }
    if (file.attempts == 1) { // how fast a file goes over this line
        for (qint64 fastest = fastestFileNs_, took = sending.nsecsElapsed();
             took < fastest && !fastestFileNs_.compare_exchange_weak(fastest, took);) {
        }
        ++filesTimed_;
    }
    workDone_ += fileWork;
    if (!counted_[i]) {
        counted_[i] = 1;
        bytesDone_ += file.size;
        ++filesDone_;
    }
}

bool ParallelUpload::checkRounds(QList<qsizetype> files, bool mend)
{
    if (!checkOnServer) {
        for (qsizetype i : files)
            whole_[size_t(i)] = 1;
        return !stopped_();
    }
    while (!files.isEmpty() && !stopped_()) {
        const QMap<QString, QList<qsizetype>> byFolder = filesByFolder(files);
        const QStringList folders = byFolder.keys();
        QList<qsizetype> notWhole;
        std::atomic<qsizetype> next = 0;
        runOverConnections(
            folders.size(),
            [&](FtpClient &ftp) {
                for (qsizetype j = 0; !stopped_() && (j = next++) < folders.size();)
                    checkFolder(ftp, folders[j], byFolder[folders[j]], notWhole);
            },
            false);
        if (stopped_())
            return false;
        if (notWhole.isEmpty())
            return true;
        if (!mend)
            return false;
        for (qsizetype i : notWhole) {
            const File &file = files_[size_t(i)];
            if (file.attempts >= attemptsPerFile) {
                fail(file.relativePath, whatTheServerHolds(found_[size_t(i)], file.size));
                return false;
            }
        }
        sendAll({}, notWhole, false);
        if (halted())
            return false;
        files = notWhole;
    }
    return !stopped_();
}

void ParallelUpload::checkFolder(FtpClient &ftp, const QString &folder, const QList<qsizetype> &files,
                                 QList<qsizetype> &notWhole)
{
    FtpSession session(ftp, settings_);
    const QString remote = remoteRoot_ + (folder.isEmpty() ? QString() : folder + '/');
    QHash<QString, qint64> listed;
    session.ConectaFtp();
    if (ftp.changeRemoteFolder(remote) == 1)
        for (int e = 0; e < ftp.entryCount(); ++e)
            if (ftp.entryIsFolder(e) != 1)
                listed.insert(ftp.entryName(e), ftp.entrySize(e));
    for (qsizetype i : files) {
        const File &file = files_[size_t(i)];
        qint64 found = listed.value(nameOf(file.relativePath), missing);
        if (found == unknown) // the listing gives no sizes: the server's SIZE does
            found = ftp.remoteSize(remoteRoot_ + file.relativePath);
        found_[size_t(i)] = found;
        if (found == file.size) {
            whole_[size_t(i)] = 1;
            continue;
        }
        const std::lock_guard guard(lock_);
        notWhole << i;
    }
    session.DesconectaFtp();
}

bool ParallelUpload::sendFile(FtpClient &ftp, File &file)
{
    FtpSession session(ftp, settings_);
    while (file.attempts < attemptsPerFile && !halted()) {
        ++file.attempts;
        session.ConectaFtp();
        if (ftp.putFile(localRoot_ + file.relativePath, remoteRoot_ + file.relativePath) == 1) {
            session.DesconectaFtp();
            return true;
        }
    }
    return false;
}

void ParallelUpload::fail(const QString &file, const QString &cause)
{
    const std::lock_guard guard(lock_);
    if (failed_.exchange(true))
        return;
    failedFile_ = file;
    lastFailure_ = cause;
    for (FtpClient *client : clients_)
        client->requestAbort(); // the others abandon their file
}

bool ParallelUpload::stepAside()
{
    int working = working_;
    while (working > 1)
        if (working_.compare_exchange_weak(working, working - 1))
            return true;
    return false; // the last connection goes on, and its files' attempts count
}
