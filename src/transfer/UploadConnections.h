#pragma once

#include "common/Settings.h"
#include "transfer/FtpClient.h"

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

// What a sending's jobs tell about the line, for deciding how many connections it wants.
struct SendingPace {
    // The replies each kind of job costs, by which the pace weighs them.
    static constexpr int fileWork = 3, folderWork = 1, listingWork = 5;

    std::atomic<qint64> workDone = 0; // replies' worth of jobs done
    std::atomic<qint64> fastestReplyNs = std::numeric_limits<qint64>::max();
    std::atomic<int> filesTimed = 0;

    // A file was stored over a connection whose quickest reply so far took `ns`.
    void fileTimed(qint64 ns);
};

// The logged-in connections of one sending, and the threads that work over them. A sending
// starts with two connections. Over a line far away (its fastest files take a long round
// trip) it goes at once to the ceiling; near the server it adds more only while they clearly
// raise the pace, since there the server or the computer is the limit. A connection whose
// first login the server refuses (too many connections: 421, or a refused login) is given up
// while another one works.
class UploadConnections {
public:
    // `first` is the session's own client: its logged-in connection is the first of the
    // `ceiling`, so the server sees no more logins than that. `halted` tells the workers to
    // take no more work; `stopped` that the patient stopped the sending.
    UploadConnections(FtpClient &first, const FtpSettings &settings, int ceiling,
                      std::function<bool()> stopped, std::function<bool()> halted);
    ~UploadConnections();

    // Runs `work` on up to `wanted` connections at once, logging each in first, until every
    // one has returned. With `grow`, it starts with two and adds more while they pay off;
    // without, it uses no more than have logged in before (one at least).
    void run(qsizetype wanted, const std::function<void(FtpClient &)> &work, bool grow);
    // Closes the extra connections, on the thread that used them; the first goes on serving
    // its owner.
    void finish();

    // Ends every transfer under way at once. Safe from any thread.
    void abortAll();
    // After a failure stopped the others: they may work again.
    void clearAborts();
    // Bytes of the transfers under way. Safe from any thread.
    qint64 bytesUnderWay() const;
    // The most connections that took part at once.
    int used() const { return used_; }

    SendingPace pace;

private:
    // Logs client `c`, `ftp`, in for the first time; false when it steps aside.
    bool logIn(size_t c, FtpClient &ftp);
    // A connection that cannot log in steps aside, unless it is the last one.
    bool stepAside();
    // Whether the connections added last raised the pace enough to add more.
    static bool worthMore(double paceNow, double paceBefore, int connections,
                          int connectionsBefore);

    const FtpSettings settings_;
    const int ceiling_;
    const std::function<bool()> stopped_, halted_;

    mutable std::mutex lock_; // guards the clients and their logins
    FtpClient &first_;
    std::vector<std::unique_ptr<FtpClient>> others_;
    std::vector<FtpClient *> clients_;
    enum class Login { NotYet, UnderWay, Done, GivenUp };
    std::vector<Login> login_;     // per client: where its first login stands
    std::atomic<int> working_ = 0; // connections still taking part
    std::atomic<int> used_ = 0;
};
