#include "ui/Artwork.h"

#include <QSvgRenderer>

namespace {

QString file(const QString &name)
{
    return ":/art/" + name + ".svg";
}

} // namespace

void Artwork::draw(QPainter &painter, const QString &name, const QRectF &target)
{
    QSvgRenderer(file(name)).render(&painter, target);
}

QSizeF Artwork::naturalSize(const QString &name)
{
    return QSvgRenderer(file(name)).defaultSize();
}

QIcon Artwork::icon(const QString &name)
{
    return QIcon(file(name));
}
