/*
 * Returns the temp folder as an absolute path ending in '/', or empty.
 */
#include "common/TempFolder.h"

#include <QDir>
#include <QFileInfo>

QString PastaTemporaria()
{
    const QString path = QDir::tempPath();
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return {};
    return QDir(path).absolutePath() + '/';
}
