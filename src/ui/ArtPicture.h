#pragma once

#include <QWidget>

// A picture control: draws one of the program's pictures (see Artwork) at its own size,
// sharp at the screen's scale. Other controls can sit inside it. One that acts as a button is a
// push button to assistive technology, takes the keyboard focus (drawn as a ring that
// follows the art's rounded corners), and reports a left click released over it, Enter
// or Space.
class ArtPicture : public QWidget {
    Q_OBJECT
public:
    ArtPicture(const QString &artwork, const QString &name, const QRect &geometry, QWidget *parent);

    // Makes it a button named `accessibleName` for screen readers, with the hand pointer.
    void makeClickable(const QString &accessibleName);
    bool isClickable() const { return clickable_; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QString artwork_;
    bool clickable_ = false;
};

// True for the keys that press a focused button.
bool isPressKey(int key);
