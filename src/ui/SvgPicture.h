#pragma once

#include <QSvgRenderer>
#include <QWidget>

// A picture control: draws one of the program's SVG pictures over its whole area, sharp
// at any screen scale, and reports a left click released over it. Other controls can sit
// inside it.
class SvgPicture : public QWidget {
    Q_OBJECT
public:
    SvgPicture(const QString &picture, const QString &name, const QRect &geometry,
               QWidget *parent);

    // Shows the hand pointer over it, for pictures that act as buttons.
    void makeClickable();

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QSvgRenderer renderer_;
};
