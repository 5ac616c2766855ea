#pragma once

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
