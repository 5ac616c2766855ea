#pragma once

#include "card/DriveList.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <ostream>

// Lets test failures show texts as texts.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// A real folder standing for a memory card, with helpers to lay out its files.
class TempCard {
public:
    TempCard();

    // The card's root, ending with "/", as the drive list gives it.
    QString root() const;
    // Writes a file (creating its folders); `path` is relative to the root.
    TempCard &file(const QString &path, const QByteArray &content = {});
    // Creates a folder and its parents.
    TempCard &folder(const QString &path);
    QString path(const QString &relative) const;
    // Writes other bytes, as many, over an existing file and gives it a later modification
    // time, as a device does that rewrites its settings.
    TempCard &rewriteAtTheSameSize(const QString &relative);

    // Typical cards of the device families.
    static QByteArray resMedIdentification(const QByteArray &serial, const QByteArray &lineEnd);
    TempCard &resMed(const QByteArray &serial = "23222849021",
                     const QByteArray &lineEnd = "\r\n\n");
    TempCard &philips(const QByteArray &serial = "P12345678");
    TempCard &airSense11(const QByteArray &serial = "23243570851");
    TempCard &dreamStation(const QByteArray &serial = "J34718904AA3C");
    TempCard &apex();
    TempCard &hypnus();

private:
    QTemporaryDir dir_;
};

// A drive list with fixed drives, in the order given.
class FixedDriveList : public DriveList {
public:
    explicit FixedDriveList(QStringList drives = {}) : drives_(std::move(drives)) {}
    QStringList drives() const override { return drives_; }
    void set(QStringList drives) { drives_ = std::move(drives); }

private:
    QStringList drives_;
};
