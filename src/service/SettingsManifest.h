#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <optional>

// What the service's key vouches for about one device's new settings: the serial number they
// were made for, the day they were issued, and every file of the "SETTINGS" folder with its
// size and SHA-256. It lies beside the folder on the file server, with its signature beside it.
//
//   Kivo settings manifest 1
//   serial: 23222849021
//   issued: 2026-12-13
//   file: <64 lowercase hex digits> <size> <path inside SETTINGS, "/" between folders>
//   ...
struct SettingsManifest {
    struct File {
        QString path;
        qint64 size = 0;
        QByteArray sha256; // lowercase hex
        bool operator==(const File &) const = default;
    };
    QString serial;
    QDate issued;
    QList<File> files; // sorted by path

    static constexpr const char *fileName = "SETTINGS.manifest"; // beside "SETTINGS"
    static constexpr qint64 maxBytes = 1024 * 1024;

    QByteArray text() const;
    // Only the exact form above, with at least one file and no path twice; anything else is
    // no manifest.
    static std::optional<SettingsManifest> parse(const QByteArray &text);
    // The manifest of a folder as it is on disk; nothing when it holds no file, a file cannot
    // be read, or a name cannot be written into a manifest.
    static std::optional<SettingsManifest> describe(const QString &folder, const QString &serial,
                                                    const QDate &issued);
    // Whether `folder` holds exactly the listed files, with those sizes and contents, and no
    // folder that none of them needs.
    bool matches(const QString &folder) const;
};
