#include "ui/SvgPicture.h"

#include <QMouseEvent>
#include <QPainter>

SvgPicture::SvgPicture(const QString &picture, const QString &name, const QRect &geometry,
                       QWidget *parent)
    : QWidget(parent), renderer_(picture)
{
    setObjectName(name);
    setGeometry(geometry);
}

void SvgPicture::makeClickable()
{
    setCursor(Qt::PointingHandCursor);
}

void SvgPicture::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer_.render(&painter, QRectF(QPointF(0, 0), renderer_.defaultSize()));
}

void SvgPicture::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void SvgPicture::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}
