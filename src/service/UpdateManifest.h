#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What the service's key vouches for about an update program: which version it is, for
// which platform, and its exact size and SHA-256. The manifest lies beside the program on
// the file server, with its signature beside it; the program is fetched and started only
// after both check out.
//
//   Kivo update manifest 1
//   version: 3.0
//   platform: windows-x64
//   size: 31457280
//   sha256: <64 lowercase hex digits>
struct UpdateManifest {
    QString version;
    QString platform;
    qint64 size = 0;
    QByteArray sha256; // lowercase hex

    static constexpr const char *suffix = ".manifest"; // beside the program
    static constexpr qint64 maxBytes = 4096;           // far more than any real manifest

    QByteArray text() const;
    // Only the exact form above; anything else is no manifest.
    static std::optional<UpdateManifest> parse(const QByteArray &text);
    // The manifest of a program file as it is on disk; nothing when it cannot be read.
    static std::optional<UpdateManifest> describe(const QString &programFile,
                                                  const QString &version, const QString &platform);
};

// The platform names that manifests use: "windows-x64" and "linux-x64".
bool isKnownPlatform(const QString &platform);
// The one this build runs on; empty where no update is published for it.
QString thisPlatform();

// Whether `offered` is a later version than `running`: dotted decimal numbers compared part by
// part as numbers ("2.10" is later than "2.9"; "3" and "3.0" are the same). Anything that is
// not such a number is never later.
bool isLaterVersion(const QString &offered, const QString &running);
