#pragma once

#include <QIcon>
#include <QRectF>
#include <QString>

class QPainter;

// The program's pictures, named as in src/ui/art without the extension ("background",
// "send-button"). Where Qt can draw SVG they are drawn from it at any scale; where it
// cannot (the Windows build) they come from PNG renderings of the same files at 1x, 2x and
// 3x, and the one that matches the screen's scale is used. The windows never know which.
class Artwork {
public:
    // Draws the picture into `target` (in the painter's logical coordinates).
    static void draw(QPainter &painter, const QString &name, const QRectF &target);
    // The picture's own size in logical pixels.
    static QSizeF naturalSize(const QString &name);
    // The picture as an icon (the program's symbol).
    static QIcon icon(const QString &name);
};
