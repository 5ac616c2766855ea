#pragma once

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QString>

// Every file and folder below `root`, by relative path, with each file's bytes (folders
// map to "<dir>"). Two trees are equal when these maps are.
inline QMap<QString, QByteArray> treeContents(const QString &root)
{
    QMap<QString, QByteArray> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = base.relativeFilePath(path);
        if (it.fileInfo().isDir()) {
            tree[relative] = "<dir>";
        } else {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            tree[relative] = f.readAll();
        }
    }
    return tree;
}

// Gives every file below `root` the modification time `marked` and returns their relative
// paths: a file written again afterwards no longer carries it.
inline QStringList markFiles(const QString &root, const QDateTime &marked)
{
    QStringList files;
    for (const auto &[path, content] : treeContents(root).asKeyValueRange()) {
        if (content == "<dir>")
            continue;
        QFile f(root + '/' + path);
        f.open(QIODevice::ReadWrite);
        f.setFileTime(marked, QFileDevice::FileModificationTime);
        files << path;
    }
    return files;
}
