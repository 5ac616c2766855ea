#include "ui/MainWindow.h"

#include "card/CardLocator.h"
#include "card/DeviceIdentification.h"
#include "card/SettingsFolder.h"
#include "common/AsyncTask.h"
#include "common/Platform.h"
#include "ui/AccessibleControls.h"
#include "ui/ArtPicture.h"
#include "ui/Artwork.h"
#include "ui/Dialogs.h"
#include "ui/LinkLabel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QPolygon>
#include <QProgressBar>
#include <QRegion>
#include <QScreen>

namespace {

// The window whose rule says which input passes while work runs.
const QWidget *inputOwner = nullptr;

// The labels' fonts are set in pixels, so a larger system font cannot cut them: the
// window's layout is drawn to fixed sizes.
QFont windowFont(int pixels, bool bold)
{
    QFont font;
    font.setFamilies({"Tahoma", "Verdana", "DejaVu Sans"});
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// A status label: centred, plain text in the default text colour, on white.
QLabel *statusLabel(const QString &name, const QRect &geometry, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText); // a serial or a client's name is never markup
    label->setFont(windowFont(12, false));
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, Qt::white);
    label->setPalette(palette);
    return label;
}

LinkLabel *linkLabel(const QRect &geometry, QWidget *parent)
{
    auto *label = new LinkLabel("Saiba mais", parent);
    label->setObjectName("Label2");
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setFont(windowFont(12, true));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Highlight));
    label->setPalette(palette);
    label->setAttribute(Qt::WA_TranslucentBackground);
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

} // namespace

MainWindow::MainWindow(const Settings &settings, ProgramState &state, const DriveList &drives,
                       Platform &platform)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), settings_(settings),
      state_(state), drives_(drives), platform_(platform), service_(settings.service, state),
      clients_(service_, ContatoNaoCliente, [this](const QString &c) { return askContact(c); }),
      ftp_(fileServer_, settings.ftp)
{
    setObjectName("frmMain");
    setWindowTitle("Kivo");
    setWindowIcon(Artwork::icon("kivo"));
    setFixedSize(455, 593);
    // The window has the card's outline: its cut corner shows what lies behind.
    setMask(QRegion(QPolygon({{48, 0}, {455, 0}, {455, 593}, {0, 593}, {0, 48}})));
    // Centred before it is first shown, so the boxes of the start-up centre over it too.
    move(screen()->availableGeometry().center() - rect().center());
    installAccessibleControls();
    buildControls();
    AsyncTask::setInputAllowed([this](QObject *receiver, QEvent *) { return inputAllowedWhileBusy(receiver); });
    inputOwner = this;
}

MainWindow::~MainWindow()
{
    if (inputOwner == this) { // a newer window may have taken over
        AsyncTask::setInputAllowed({});
        inputOwner = nullptr;
    }
}

bool MainWindow::inputAllowedWhileBusy(QObject *receiver) const
{
    if (!stoppable_)
        return false;
    if (receiver->isWindowType())
        return true; // the window system's events go on to a widget, which is filtered then
    auto *widget = qobject_cast<QWidget *>(receiver);
    if (!widget)
        return false;
    if (QWidget *box = QApplication::activeModalWidget(); box && box != this)
        return box == widget || box->isAncestorOf(widget); // the question of the close mark
    return widget == imgUnload || widget == this;
}

QList<QWidget *> MainWindow::actionControls() const
{
    return {Picture1, Picture2, Label2, imgOK};
}

void MainWindow::buildControls()
{
    // Creation order is stacking order: background, then labels, then the pictures, so the
    // insert-card panel covers both status labels while it is shown.
    Image2 = new ArtPicture("background", "Image2", {0, 0, 455, 593}, this);

    Label2 = linkLabel({184, 152, 89, 17}, this);
    lblCliente = statusLabel("lblCliente", {48, 225, 361, 16}, this);
    Label1 = statusLabel("Label1", {48, 248, 353, 17}, this);
    uploadProgress = progressBar({48, 268, 353, 8}, this);

    imgUnload = new ArtPicture("close", "imgUnload", {424, 16, 17, 17}, this);
    imgUnload->makeClickable("Sair");
    imgUnload->setToolTip("Sair");

    Picture1 = new ArtPicture("send-button", "Picture1", {48, 161, 127, 41}, this);
    Picture1->makeClickable("Envie seus dados");

    Picture2 =
        new ArtPicture("parameters-button", "Picture2", {280, 149, 125, 55}, this);
    Picture2->makeClickable("Baixe novos parâmetros");
    Picture2->hide();

    imgInsiraCartao =
        new ArtPicture("insert-card", "imgInsiraCartao", {18, 221, 415, 158}, this);
    imgInsiraCartao->hide();
    imgOK = new ArtPicture("ok-button", "imgOK", {180, 120, 49, 33}, imgInsiraCartao);
    imgOK->makeClickable("OK");
    imgOK->hide();

    connect(imgUnload, &ArtPicture::clicked, this, &MainWindow::imgUnload_Click);
    connect(imgOK, &ArtPicture::clicked, this, &MainWindow::imgOK_Click);
    connect(Picture1, &ArtPicture::clicked, this, &MainWindow::Picture1_Click);
    connect(Picture2, &ArtPicture::clicked, this, &MainWindow::Picture2_Click);
    connect(Label2, &LinkLabel::clicked, this, &MainWindow::Label2_Click);

    setTabOrder(Picture1, Picture2);
    setTabOrder(Picture2, Label2);
    setTabOrder(Label2, imgOK);
    setTabOrder(imgOK, imgUnload);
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
    focusFirstAction();
    return ok;
}

void MainWindow::focusFirstAction()
{
    // The first key a patient presses does what the window offers, never closes it.
    if (Picture1->isVisibleTo(this))
        Picture1->setFocus();
    else if (imgOK->isVisibleTo(this))
        imgOK->setFocus();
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
    if (stoppable_)
        askToStopSending();
    else if (!busy_)
        close();
}

void MainWindow::Label2_Click()
{
    if (!busy_)
        platform_.openUrl(settings_.productPage);
}

void MainWindow::setStatus(const QString &text)
{
    Label1->setText(text);
    QCoreApplication::processEvents(); // the action's controls take no input meanwhile
}

void MainWindow::Form_Unload()
{
    splash_.close();
    closed_ = true;
}



void MainWindow::closeEvent(QCloseEvent *event)
{
    if (busy_) {
        event->ignore(); // an action is not left half done
        if (stoppable_)
            askToStopSending();
        return;
    }
    Form_Unload();
    event->accept();
}
