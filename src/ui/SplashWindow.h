#pragma once

#include <QWidget>

class ArtPicture;

// frmSplash: the band shown while the program starts, with its hidden "Baixando
// atualização" picture for a download of a new version. No behaviour of its own.
class SplashWindow : public QWidget {
    Q_OBJECT
public:
    SplashWindow();

    ArtPicture *imgAtualizacao() const { return imgAtualizacao_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    ArtPicture *imgAtualizacao_;
};
