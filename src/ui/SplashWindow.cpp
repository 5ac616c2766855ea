#include "ui/SplashWindow.h"

#include "ui/SvgPicture.h"

#include <QScreen>

SplashWindow::SplashWindow() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName("frmSplash");
    setFixedSize(521, 101);
    auto *band = new SvgPicture(":/art/splash-loading.svg", "Picture1", {0, 0, 521, 105}, this);
    imgAtualizacao_ =
        new SvgPicture(":/art/splash-updating.svg", "imgAtualizacao", {0, 0, 521, 105}, band);
    imgAtualizacao_->hide();
}

void SplashWindow::showEvent(QShowEvent *event)
{
    move(screen()->availableGeometry().center() - rect().center());
    QWidget::showEvent(event);
}
