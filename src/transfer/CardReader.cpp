#include "transfer/CardReader.h"

#include <QFile>

#include <cstring>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

constexpr qint64 chunkBytes = 64 * 1024;
constexpr size_t chunksAhead = 8; // half a MiB read ahead at most

using Clock = std::chrono::steady_clock;

} // namespace

// What the sender and the reading thread share. The thread keeps it alive as long as it
// runs, so a sender that gave it up leaves nothing dangling.
struct CardReader::Shared {
    const QString path;
    mutable std::mutex lock;
    std::condition_variable wake; // the thread waits here for room or for the end
    std::deque<QByteArray> chunks;
    qsizetype offsetInFirst = 0;
    bool end = false;
    bool abandoned = false;
    QString failure;
    Clock::time_point wantedSince = Clock::now(); // since the sender last got bytes

    explicit Shared(QString p) : path(std::move(p)) {}

    void run()
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            finish(file.errorString());
            return;
        }
        for (;;) {
            {
                std::unique_lock guard(lock);
                wake.wait(guard, [this] { return abandoned || chunks.size() < chunksAhead; });
                if (abandoned)
                    return;
            }
            const QByteArray chunk = file.read(chunkBytes); // may block as long as the card wants
            if (chunk.isEmpty()) {
                finish(file.error() == QFileDevice::NoError ? QString() : file.errorString());
                return;
            }
            const std::lock_guard guard(lock);
            if (abandoned)
                return;
            chunks.push_back(chunk);
        }
    }

    void finish(const QString &why)
    {
        const std::lock_guard guard(lock);
        end = true;
        failure = why;
    }
};

CardReader::CardReader(const QString &path) : shared_(std::make_shared<Shared>(path))
{
    launch();
}

CardReader::~CardReader()
{
    abandon();
}

void CardReader::abandon()
{
    {
        const std::lock_guard guard(shared_->lock);
        shared_->abandoned = true;
    }
    shared_->wake.notify_all();
}

void CardReader::launch()
{
    std::thread([shared = shared_] { shared->run(); }).detach();
}

void CardReader::restart()
{
    abandon(); // a read under way is left to end by itself
    shared_ = std::make_shared<Shared>(shared_->path);
    launch();
}

CardReader::Status CardReader::take(char *target, size_t capacity, size_t &taken)
{
    taken = 0;
    std::unique_lock guard(shared_->lock);
    Shared &s = *shared_;
    while (taken < capacity && !s.chunks.empty()) {
        const QByteArray &first = s.chunks.front();
        const size_t n = std::min(capacity - taken, size_t(first.size() - s.offsetInFirst));
        memcpy(target + taken, first.constData() + s.offsetInFirst, n);
        taken += n;
        s.offsetInFirst += qsizetype(n);
        if (s.offsetInFirst == first.size()) {
            s.chunks.pop_front();
            s.offsetInFirst = 0;
        }
    }
    if (taken > 0) {
        s.wantedSince = Clock::now();
        guard.unlock();
        s.wake.notify_all();
        return Status::Data;
    }
    if (s.end)
        return s.failure.isEmpty() ? Status::End : Status::Failed;
    return Status::NotYet;
}

bool CardReader::ready() const
{
    const std::lock_guard guard(shared_->lock);
    return !shared_->chunks.empty() || shared_->end;
}

std::chrono::milliseconds CardReader::waitingFor() const
{
    const std::lock_guard guard(shared_->lock);
    if (!shared_->chunks.empty() || shared_->end)
        return std::chrono::milliseconds(0);
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() -
                                                                 shared_->wantedSince);
}

QString CardReader::failure() const
{
    const std::lock_guard guard(shared_->lock);
    return shared_->failure;
}
