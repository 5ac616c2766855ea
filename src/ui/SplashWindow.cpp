/*
 * Builds the frameless splash window: a loading picture fills it and holds a hidden updating
 * picture that callers reach through imgAtualizacao(). Each time the window is shown, it is
 * centred on its screen.
 */
#include "ui/SplashWindow.h"

#include "ui/ArtPicture.h"

#include <QScreen>

SplashWindow::SplashWindow() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName("frmSplash");
    setFixedSize(521, 101);
    auto *band = new ArtPicture("splash-loading", "Picture1", {0, 0, 521, 105}, this);
    // The updating picture is a child of the band at the same origin, so when shown it covers the
    // band exactly.
    imgAtualizacao_ = new ArtPicture("splash-updating", "imgAtualizacao", {0, 0, 521, 105}, band);
    imgAtualizacao_->hide();
}

void SplashWindow::showEvent(QShowEvent *event)
{
    // Uses the available geometry, which leaves out task bars and docks, and centres the window on
    // the screen it is on.
    move(screen()->availableGeometry().center() - rect().center());
    QWidget::showEvent(event);
}
