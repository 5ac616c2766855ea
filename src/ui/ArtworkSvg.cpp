#include "ui/Artwork.h"

#include <QCoreApplication>
#include <QHash>
#include <QSvgRenderer>

namespace {

// Each picture is parsed once, on first use, and kept for the application's life: the
// windows repaint often (the progress while sending) and the files never change.
QSvgRenderer &renderer(const QString &name)
{
    static QHash<QString, QSvgRenderer *> parsed;
    QSvgRenderer *&found = parsed[name];
    if (!found)
        found = new QSvgRenderer(":/art/" + name + ".svg", QCoreApplication::instance());
    return *found;
}

} // namespace

void Artwork::draw(QPainter &painter, const QString &name, const QRectF &target)
{
    renderer(name).render(&painter, target);
}

QSizeF Artwork::naturalSize(const QString &name)
{
    return renderer(name).defaultSize();
}

QIcon Artwork::icon(const QString &name)
{
    return QIcon(":/art/" + name + ".svg");
}
