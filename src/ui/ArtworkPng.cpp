#include "ui/Artwork.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include <cmath>

namespace {

constexpr int kLargestScale = 3; // the renderings made at build time: 1x, 2x and 3x

QString file(const QString &name, int scale)
{
    return QString(":/art/%1@%2x.png").arg(name).arg(scale);
}

// The rendering at `scale`, kept in Qt's pixmap cache so a repaint decodes nothing.
QPixmap rendering(const QString &name, int scale)
{
    QPixmap pixmap;
    const QString key = file(name, scale);
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap.load(key);
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

} // namespace

void Artwork::draw(QPainter &painter, const QString &name, const QRectF &target)
{
    // The smallest rendering with at least as many pixels as the screen shows, so 150%
    // draws the 2x one scaled down rather than the 1x one blown up.
    const qreal deviceScale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int scale = std::clamp(int(std::ceil(deviceScale - 0.01)), 1, kLargestScale);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap pixmap = rendering(name, scale);
    painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
    painter.restore();
}

QSizeF Artwork::naturalSize(const QString &name)
{
    return rendering(name, 1).size();
}

QIcon Artwork::icon(const QString &name)
{
    QIcon icon;
    for (int scale = 1; scale <= kLargestScale; ++scale)
        icon.addFile(file(name, scale));
    return icon;
}
