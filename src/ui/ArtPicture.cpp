/*
 * Draws a named picture at its natural size; once made clickable it takes the focus, rings it
 * while focused, and emits clicked on Return, Enter or Space. A left button released inside emits
 * clicked whether clickable or not.
 */
#include "ui/ArtPicture.h"

#include "ui/Artwork.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

bool isPressKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

ArtPicture::ArtPicture(const QString &artwork, const QString &name, const QRect &geometry,
                       QWidget *parent)
    : QWidget(parent), artwork_(artwork)
{
    setObjectName(name);
    setGeometry(geometry);
}

void ArtPicture::makeClickable(const QString &accessibleName)
{
    clickable_ = true;
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(accessibleName);
}

void ArtPicture::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Artwork::draw(painter, artwork_, QRectF(QPointF(0, 0), Artwork::naturalSize(artwork_)));
    if (clickable_ && hasFocus()) {
        // The buttons' own purple, dashed, inside the picture's edge.
        QPen ring(QColor("#7b2fbe"), 2, Qt::DashLine);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        // The radius follows the smaller side: for the 127 by 41 send button it is 10.25.
        const qreal radius = qMin(width(), height()) / 4.0;
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
    }
}

void ArtPicture::mousePressEvent(QMouseEvent *event)
{
    // Accepted, so the press does not pass on to the parent and the release comes here.
    event->accept();
}

void ArtPicture::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void ArtPicture::keyPressEvent(QKeyEvent *event)
{
    // A held key's repeats are ignored, so one press gives one click.
    if (clickable_ && isPressKey(event->key()) && !event->isAutoRepeat()) {
        event->accept();
        emit clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ArtPicture::focusInEvent(QFocusEvent *event)
{
    // Repaints to draw or erase the focus ring.
    update();
    QWidget::focusInEvent(event);
}

void ArtPicture::focusOutEvent(QFocusEvent *event)
{
    update();
    QWidget::focusOutEvent(event);
}
