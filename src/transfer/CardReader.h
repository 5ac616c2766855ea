#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>

// Reads one card file on a thread of its own, a few chunks ahead of whoever sends it. A card
// reader that fails can block a read for minutes: such a read holds up nobody, because the
// sender takes only what is ready and can give the reader up at any moment; the blocked
// thread then ends by itself once the system lets the read return.
class CardReader {
public:
    explicit CardReader(const QString &path);
    ~CardReader(); // gives the reader up; never waits for it
    CardReader(const CardReader &) = delete;
    CardReader &operator=(const CardReader &) = delete;

    enum class Status { Data, NotYet, End, Failed };
    // Copies up to `capacity` bytes that are ready into `target`. Never blocks.
    Status take(char *target, size_t capacity, size_t &taken);
    // Starts the file again from its first byte (a store tried once more).
    void restart();
    // True when bytes (or the end, or a failure) wait to be taken.
    bool ready() const;
    // How long the reader has given nothing while something was wanted from it.
    std::chrono::milliseconds waitingFor() const;
    // Why the file could not be read, once take() said Failed.
    QString failure() const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    void launch();
    void abandon();
};
