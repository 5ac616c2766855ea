#include "ui/MainWindow.h"

#include "card/CardLocator.h"
#include "card/DeviceIdentification.h"
#include "card/SettingsFolder.h"
#include "common/Platform.h"
#include "ui/Dialogs.h"
#include "ui/SvgPicture.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>

namespace {

// A status label: centred, default font and text colour, on white.
QLabel *statusLabel(const QString &name, const QRect &geometry, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText); // a serial or a client's name is never markup
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, Qt::white);
    label->setPalette(palette);
    return label;
}

QLabel *linkLabel(const QRect &geometry, QWidget *parent)
{
    auto *label = new QLabel("Saiba mais", parent);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName("Label2");
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QFont font;
    font.setFamilies({"Tahoma", "Verdana", "DejaVu Sans"});
    font.setPointSizeF(9.75);
    font.setBold(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Highlight));
    label->setPalette(palette);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

// The files sent of the total, under the status line, in the purple of the buttons.
QProgressBar *progressBar(const QRect &geometry, QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName("uploadProgress");
    bar->setGeometry(geometry);
    bar->setTextVisible(false);
    bar->setStyleSheet("QProgressBar { border: none; border-radius: 4px; background: #e8eaf0; }"
                       "QProgressBar::chunk { border-radius: 4px; background: #7b2fbe; }");
    bar->hide();
    return bar;
}

// Lets a label act on a click, as the picture controls do.
class ClickFilter : public QObject {
public:
    ClickFilter(QWidget *target, std::function<void()> action)
        : QObject(target), action_(std::move(action))
    {
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            action_();
            return true;
        }
        return false;
    }

private:
    std::function<void()> action_;
};

} // namespace

MainWindow::MainWindow(const Settings &settings, ProgramState &state, const DriveList &drives,
                       Platform &platform)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), settings_(settings),
      state_(state), drives_(drives), platform_(platform), service_(settings.service, state),
      clients_(service_, ContatoNaoCliente, [this](const QString &c) { return askContact(c); }),
      ftp_(ChilkatFTP1, settings.ftp)
{
    setObjectName("frmMain");
    setWindowTitle("Kivo");
    setWindowIcon(QIcon(":/art/kivo.svg"));
    setFixedSize(455, 593);
    buildControls();
}

void MainWindow::buildControls()
{
    // Creation order is stacking order: background, then labels, then the pictures, so the
    // insert-card panel covers both status labels while it is shown.
    Image2 = new SvgPicture(":/art/background.svg", "Image2", {0, 0, 455, 593}, this);

    Label2 = linkLabel({184, 152, 89, 17}, this);
    lblCliente = statusLabel("lblCliente", {48, 225, 361, 16}, this);
    Label1 = statusLabel("Label1", {48, 248, 353, 17}, this);
    uploadProgress = progressBar({48, 268, 353, 8}, this);

    imgUnload = new SvgPicture(":/art/close.svg", "imgUnload", {424, 16, 17, 17}, this);
    imgUnload->makeClickable();
    imgUnload->setToolTip("Sair");

    Picture1 = new SvgPicture(":/art/send-button.svg", "Picture1", {48, 161, 127, 41}, this);
    Picture1->makeClickable();

    Picture2 =
        new SvgPicture(":/art/parameters-button.svg", "Picture2", {280, 149, 125, 55}, this);
    Picture2->makeClickable();
    Picture2->hide();

    imgInsiraCartao =
        new SvgPicture(":/art/insert-card.svg", "imgInsiraCartao", {18, 221, 415, 158}, this);
    imgInsiraCartao->hide();
    imgOK = new SvgPicture(":/art/ok-button.svg", "imgOK", {180, 120, 49, 33}, imgInsiraCartao);
    imgOK->makeClickable();
    imgOK->hide();

    connect(imgUnload, &SvgPicture::clicked, this, &MainWindow::imgUnload_Click);
    connect(imgOK, &SvgPicture::clicked, this, &MainWindow::imgOK_Click);
    connect(Picture1, &SvgPicture::clicked, this, &MainWindow::Picture1_Click);
    connect(Picture2, &SvgPicture::clicked, this, &MainWindow::Picture2_Click);
    new ClickFilter(Label2, [this] { Label2_Click(); });
}

void MainWindow::Form_Load()
{
    state_.ServicoDisponivel = true;
    try {
        removeLeftUpdateFolders();
        splash_.show();
        QCoreApplication::processEvents();
        if (state_.ServicoDisponivel)
            service_.SelecionaServidor(false);
        if (state_.ServicoDisponivel)
            VerificaAtualizacao();
        if (AtualizacaoIniciada) {
            close();
            return;
        }
        VerificaCartao();
        splash_.hide();
    } catch (...) {
        // A last resort: start-up ends quietly and the window shows what was set up.
    }
}

bool MainWindow::VerificaCartao()
{
    Picture2->hide();
    lblCliente->clear();
    bool ok = false;

    const QString drive = LocalizaCartao(drives_);
    if (!drive.isEmpty())
        repairSettingsFolder(drive); // an exchange of parameters may have been cut short
    const QString serial = drive.isEmpty() ? QString() : IdentificaEquipamento(drive);
    if (serial == "APEX") {
        lblCliente->setText("CPAP APEX detectado");
        ok = true;
    } else if (serial == "HYPNUS") {
        lblCliente->setText("CPAP Hypnus detectado");
        ok = true;
    } else if (!serial.isEmpty()) {
        clients_.ValidaEquipamento(serial);
        ok = true;
        VerificaParametros(serial);
        if (const auto caption = clients_.MostraNomeCliente(serial))
            lblCliente->setText(*caption);
    }

    imgInsiraCartao->setVisible(!ok);
    imgOK->setVisible(!ok);
    Picture1->setVisible(ok);
    return ok;
}

QString MainWindow::askContact(const QString &current)
{
    return Dialogs::askText(this, "Velora - Adaptação",
                            "Verificamos que você ainda não é cliente Velora. Por favor, insira "
                            "seu e-mail ou telefone para que possamos entrar em contato.",
                            current);
}

void MainWindow::imgOK_Click()
{
    VerificaCartao();
}

void MainWindow::imgUnload_Click()
{
    close();
}

void MainWindow::Label2_Click()
{
    platform_.openUrl(settings_.productPage);
}

void MainWindow::setStatus(const QString &text)
{
    Label1->setText(text);
    QCoreApplication::processEvents(); // the window is disabled: only painting happens
}

void MainWindow::Form_Unload()
{
    splash_.close();
    closed_ = true;
}

void MainWindow::showEvent(QShowEvent *event)
{
    if (!centred_) {
        move(screen()->availableGeometry().center() - rect().center());
        centred_ = true;
    }
    QWidget::showEvent(event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    Form_Unload();
    event->accept();
}
