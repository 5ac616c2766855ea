/*
 * Reads the layered kivo.ini files into one `Settings` value. `LayeredSettings` holds three
 * stores: the per-user file, which falls back to system scope by itself; the system-wide file; and
 * the shipped defaults file. `load` reads each key once and keeps the struct's own default when a
 * number or flag is missing or unreadable. `readClientSetting` reads a single per-user value from
 * a store of its own.
 */
#include "common/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

// Looks a key up in the per-user file, then the system-wide one, then the shipped defaults.
class LayeredSettings {
public:
    explicit LayeredSettings(const QString &defaultsFile)
        : overrides_(QSettings::IniFormat, QSettings::UserScope, "Kivo", "kivo"),
          machine_(QSettings::IniFormat, QSettings::SystemScope, "Kivo", "kivo"),
          defaults_(defaultsFile, QSettings::IniFormat)
    {
    }

    QVariant value(const QString &key) const
    {
        // A key missing from both the user and system files is read from the defaults file;
        // missing there too, the value is invalid and `text` gives empty.
        return overrides_.contains(key) ? overrides_.value(key) : defaults_.value(key);
    }
    QString text(const QString &key) const { return value(key).toString(); }
    // Looks past the user's own file: for what only the installation may decide.
    QString machineText(const QString &key) const
    {
        // The system-scope store does not consult the user file, so a user entry cannot replace
        // this value.
        return (machine_.contains(key) ? machine_.value(key) : defaults_.value(key)).toString();
    }
    int number(const QString &key, int fallback) const
    {
        bool ok = false;
        // For example "abc", or a missing key, fails the conversion and yields `fallback`.
        const int n = value(key).toInt(&ok);
        return ok ? n : fallback;
    }
    bool flag(const QString &key, bool fallback) const
    {
        const QVariant v = value(key);
        // Only a missing key yields `fallback`; any value that is present goes through `toBool`.
        return v.isValid() ? v.toBool() : fallback;
    }
    QStringList list(const QString &key) const
    {
        QStringList items = value(key).toStringList();
        // Empty entries are dropped because `driveRoot` of empty text is "/", which would make the
        // whole root a drive.
        items.removeAll(QString());
        return items;
    }

private:
    QSettings overrides_; // user scope falls back to the system scope by itself
    QSettings machine_;
    QSettings defaults_;
};

} // namespace

Settings Settings::load()
{
    return load(defaultsFile());
}

Settings Settings::load(const QString &defaultsFile)
{
    const LayeredSettings s(defaultsFile);
    Settings result;
    FtpSettings &ftp = result.ftp;
    ftp.host = s.text("ftp/host");
    ftp.port = s.number("ftp/port", ftp.port);
    ftp.user = s.text("ftp/user");
    ftp.password = s.text("ftp/password");
    ftp.siteFolder = s.text("ftp/site_folder");
    ftp.reuseConnection = s.flag("ftp/reuse_connection", ftp.reuseConnection);
    ftp.requireTls = s.flag("ftp/require_tls", ftp.requireTls);
    ftp.connectTimeoutSeconds = s.number("ftp/connect_timeout", ftp.connectTimeoutSeconds);
    ftp.replyTimeoutSeconds = s.number("ftp/reply_timeout", ftp.replyTimeoutSeconds);
    ftp.stallTimeoutSeconds = s.number("ftp/stall_timeout", ftp.stallTimeoutSeconds);
    ftp.stallBytesPerSecond = s.number("ftp/stall_bytes_per_second", ftp.stallBytesPerSecond);
    // `qBound` clamps the count to 1..16: 0 becomes 1, and 40 becomes 16.
    ftp.connections = qBound(1, s.number("ftp/connections", ftp.connections), 16);

    result.service.namespaceUri = s.text("service/namespace");
    result.service.primaryEndpoint = s.text("service/primary_endpoint");
    result.service.backupEndpoint = s.text("service/backup_endpoint");

    result.productPage = s.text("program/product_page");
    // Whoever can write the user's own file must not be able to choose whose releases and
    // device settings are trusted.
    result.signingPublicKey = s.machineText("update/public_key");
    // The per-user file may add folders here; `SystemDriveList` searches them after the real
    // drives.
    result.extraDrives = s.list("program/extra_drives");
    result.logFile = s.text("program/log_file");
    return result;
}

QString Settings::defaultsFile()
{
    const QDir appDir(QCoreApplication::applicationDirPath());
    const QString beside = appDir.filePath("kivo.ini");
    if (QFileInfo(beside).isFile())
        return beside;
    // Covers an installed layout such as bin/kivo with share/kivo/kivo.ini beside bin. This path
    // is not checked, and a missing file contributes no defaults.
    return appDir.filePath("../share/kivo/kivo.ini");
}

QString readClientSetting()
{
#ifdef Q_OS_WIN
    // Where Visual Basic's GetSetting("Kivo", "Dados", "Cliente") has always read it.
    QSettings store(R"(HKEY_CURRENT_USER\Software\VB and VBA Program Settings\Kivo\Dados)",
                    QSettings::NativeFormat);
    return store.value("Cliente").toString();
#else
    QSettings store(QSettings::IniFormat, QSettings::UserScope, "Kivo", "kivo");
    // Elsewhere the value lives in the same per-user kivo.ini as the overrides, under group Dados.
    return store.value("Dados/Cliente").toString();
#endif
}
