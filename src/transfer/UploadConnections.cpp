#include "transfer/UploadConnections.h"

#include "transfer/FtpSession.h"

#include <QElapsedTimer>

#include <algorithm>
#include <condition_variable>
#include <optional>
#include <thread>

namespace {

// A sending starts with this many connections (or fewer, when fewer are allowed or there is
// less to do). Two: where the server or the computer is the limit, as on a local network,
// fewer connections are faster.
constexpr int startingConnections = 2;
// Over a line whose round trip is this long or longer (one beyond a local network), each
// connection waits for replies most of the time, and every added one hides more of that
// wait, also where the line's bandwidth is the limit (one connection's wait is another's
// sending): as soon as the quickest replies to its commands show it, such a sending goes to
// the ceiling. The replies, not the files: a file's time also holds this computer's own
// work, which a loaded machine stretches, while the quickest of some dozens of replies is
// the line's round trip even there.
constexpr qint64 farReplyNs = 5'000'000;
constexpr int filesToJudgeTheLine = 4; // per connection
constexpr auto paceLook = std::chrono::milliseconds(20);
constexpr auto shortestWindow = std::chrono::milliseconds(300);
constexpr qint64 workPerWindow = 10 * SendingPace::fileWork; // per connection

} // namespace

void SendingPace::fileTimed(qint64 ns)
{
    for (qint64 fastest = fastestReplyNs;
         ns < fastest && !fastestReplyNs.compare_exchange_weak(fastest, ns);) {
    }
    ++filesTimed;
}

UploadConnections::UploadConnections(FtpClient &first, const FtpSettings &settings, int ceiling,
                                     std::function<bool()> stopped, std::function<bool()> halted)
    : settings_(settings), ceiling_(qMax(1, ceiling)), stopped_(std::move(stopped)),
      halted_(std::move(halted)), first_(first)
{
    clients_.push_back(&first_);
    login_.push_back(Login::NotYet);
}

UploadConnections::~UploadConnections() = default;

void UploadConnections::finish()
{
    std::vector<FtpClient *> extra;
    {
        const std::lock_guard guard(lock_);
        for (const auto &client : others_)
            extra.push_back(client.get());
    }
    // Each extra connection says goodbye on a thread of its own, so the end waits for the
    // slowest answer to QUIT (2 s at most), not for their sum; they stay on the list
    // meanwhile, so a stop cuts them too.
    std::vector<std::thread> closing;
    for (FtpClient *client : extra)
        closing.emplace_back([client] { client->close(); });
    for (std::thread &thread : closing)
        thread.join();
    const std::lock_guard guard(lock_);
    clients_.resize(1);
    login_.resize(1);
    others_.clear();
    first_.clearAbort(); // the session goes on serving its owner
}

void UploadConnections::abortAll()
{
    const std::lock_guard guard(lock_);
    for (FtpClient *client : clients_)
        client->requestAbort();
}

void UploadConnections::clearAborts()
{
    const std::lock_guard guard(lock_);
    for (FtpClient *client : clients_)
        client->clearAbort();
}

qint64 UploadConnections::bytesUnderWay() const
{
    qint64 moved = 0;
    const std::lock_guard guard(lock_);
    for (const FtpClient *client : clients_)
        moved += client->transferredBytes();
    return moved;
}

void UploadConnections::run(qsizetype wanted, const std::function<void(FtpClient &)> &work,
                            bool grow)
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
        FtpClient *client;
        bool loggedIn;
        {
            const std::lock_guard guard(lock_);
            client = clients_[c];
            loggedIn = login_[c] != Login::NotYet;
        }
        workers.emplace_back([&, c, client, loggedIn] {
            if (loggedIn || logIn(c, *client))
                work(*client);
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
            if (login_[c] != Login::GivenUp &&
                std::find(taking.begin(), taking.end(), c) == taking.end()) {
                taking.push_back(c);
                return c;
            }
        if (!grow || int(clients_.size()) >= ceiling_)
            return std::nullopt;
        taking.push_back(clients_.size());
        clients_.push_back(others_.emplace_back(std::make_unique<FtpClient>()).get());
        login_.push_back(Login::NotYet);
        if (stopped_())
            clients_.back()->requestAbort(); // abortAll() came before it
        return taking.back();
    };
    const qsizetype first =
        grow ? qMin<qsizetype>(wanted, startingConnections) : qMax<qsizetype>(1, wanted);
    while (join(first)) {
    }
    {
        const std::lock_guard guard(lock_);
        working_ = int(taking.size());
        if (!stopped_()) // a login given up at the end of the last step left its mark
            for (const size_t c : taking)
                clients_[c]->clearAbort();
    }
    used_ = qMax(used_.load(), int(taking.size()));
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
        return std::any_of(taking.begin(), taking.end(), [&](size_t c) {
            return login_[c] == Login::NotYet || login_[c] == Login::UnderWay;
        });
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
        used_ = qMax(used_.load(), int(taking.size()));
        return added;
    };
    QElapsedTimer clock;
    double paceBefore = -1;
    int connectionsBefore = 0;
    qint64 workBefore = 0;
    bool measuring = false;
    std::unique_lock guard(endLock);
    while (grow && !ended.wait_for(guard, paceLook, [&] { return running == 0; })) {
        if (halted_() || running < int(taking.size()))
            break; // the jobs are running out: no connection is wanted any more
        const int now = int(taking.size());
        if (pace.filesTimed >= filesToJudgeTheLine * now && pace.fastestReplyNs >= farReplyNs) {
            guard.unlock();
            add(wanted);
            guard.lock();
            break;
        }
        guard.unlock();
        const bool ready = !loggingIn();
        guard.lock();
        const qint64 done = pace.workDone;
        if (!ready || !measuring) {
            measuring = ready;
            workBefore = done;
            clock.start();
            continue;
        }
        if (clock.elapsed() < shortestWindow.count() || done - workBefore < workPerWindow * now)
            continue;
        const double paceNow = double(done - workBefore) * 1000 / double(clock.elapsed());
        // The first step tries one more; then the connections double while they pay off.
        if (paceBefore >= 0 && !worthMore(paceNow, paceBefore, now, connectionsBefore))
            break;
        const int more = paceBefore < 0 ? 1 : now;
        paceBefore = paceNow;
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

bool UploadConnections::worthMore(double paceNow, double paceBefore, int connections,
                                  int connectionsBefore)
{
    // Three quarters of what they would add if only round trips held the sending up: a
    // server near by paces unevenly, by a quarter from one window to the next.
    const double gainIfOnlyRoundTrips =
        double(connections - connectionsBefore) / std::max(1, connectionsBefore);
    return paceNow >= paceBefore * (1.0 + 0.75 * gainIfOnlyRoundTrips);
}

bool UploadConnections::logIn(size_t c, FtpClient &ftp)
{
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

bool UploadConnections::stepAside()
{
    int working = working_;
    while (working > 1)
        if (working_.compare_exchange_weak(working, working - 1))
            return true;
    return false; // the last connection goes on, and its files' attempts count
}
