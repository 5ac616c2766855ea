#pragma once

#include <QLabel>

// A text that opens something, like a web link: a link to assistive technology, reachable
// by Tab (a dotted ring shows the focus), opened by a left click released over it, Enter
// or Space. Disabled, it takes no input at all.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    LinkLabel(const QString &text, QWidget *parent);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};
