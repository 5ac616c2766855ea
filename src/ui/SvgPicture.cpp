/*
 * Paints an SVG picture and turns a left click released over it into the clicked signal. Once
 * makeClickable has run, an Enter, Return or Space press also emits clicked. Gaining or losing
 * focus repaints the picture, so the dashed focus ring appears and disappears with it.
 */
#include "ui/SvgPicture.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

// Keys that press a clickable picture the way they press a button.
bool isPressKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

SvgPicture::SvgPicture(const QString &picture, const QString &name, const QRect &geometry,
                       QWidget *parent)
    : QWidget(parent), renderer_(picture)
{
    setObjectName(name);
    setGeometry(geometry);
}

void SvgPicture::makeClickable(const QString &accessibleName)
{
    clickable_ = true;
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(accessibleName);
}

void SvgPicture::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Renders at the SVG's own default size from the top-left corner, not at the widget's current
    // size.
    renderer_.render(&painter, QRectF(QPointF(0, 0), renderer_.defaultSize()));
    if (clickable_ && hasFocus()) {
        // The buttons' own purple, dashed, inside the picture's edge.
        QPen ring(QColor("#7b2fbe"), 2, Qt::DashLine);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        // A quarter of the shorter side: a 40 by 120 picture gets corners of radius 10.
        const qreal radius = qMin(width(), height()) / 4.0;
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
    }
}

void SvgPicture::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press stops it from reaching the parent, so this picture receives the matching
    // release.
    event->accept();
}

void SvgPicture::mouseReleaseEvent(QMouseEvent *event)
{
    // Counts only when the release is still inside the picture, so dragging off it first cancels
    // the click. Mouse clicks emit whether or not makeClickable was called.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void SvgPicture::keyPressEvent(QKeyEvent *event)
{
    // Auto-repeats are skipped, so holding the key down emits once. Other keys go on to QWidget's
    // handler.
    if (clickable_ && isPressKey(event->key()) && !event->isAutoRepeat()) {
        event->accept();
        emit clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SvgPicture::focusInEvent(QFocusEvent *event)
{
    update();
    QWidget::focusInEvent(event);
}

void SvgPicture::focusOutEvent(QFocusEvent *event)
{
    update();
    QWidget::focusOutEvent(event);
}
