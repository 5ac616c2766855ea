#pragma once
// The operator's signing tool (kivo-sign), as the tests that sign releases run it; the test
// program's build gives its path as KIVO_SIGN_PROGRAM.
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

// Runs the signing tool; its standard output, or nothing when it fails.
inline std::optional<QString> signingTool(const QStringList &arguments)
{
    QProcess tool;
    tool.start(KIVO_SIGN_PROGRAM, arguments);
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit ||
        tool.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// Makes a key pair into `secretFile`; the public key as the program's settings hold it, or
// nothing when the tool failed.
inline QString makeReleaseKeys(const QString &secretFile)
{
    const QString printed = signingTool({"keygen", secretFile}).value_or("");
    return printed.split('\n').filter("public_key=").value(0).section('=', 1).trimmed();
}
