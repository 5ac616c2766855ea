#include "ui/MainWindow.h"

#include "common/AsyncTask.h"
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
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      actions_(settings, state, drives, platform, *this)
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
    AsyncTask::setInputAllowed(
        [this](QObject *receiver, QEvent *) { return inputAllowedWhileBusy(receiver); });
    inputOwner = this;
    actions_.update.handingOver = [this] { emit handingOver(); };
    actions_.update.handOverFailed = [this] { emit handOverFailed(); };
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
    if (!actions_.sending.stoppable())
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

    Picture2 = new ArtPicture("parameters-button", "Picture2", {280, 149, 125, 55}, this);
    Picture2->makeClickable("Baixe novos parâmetros");
    Picture2->hide();

    imgInsiraCartao = new ArtPicture("insert-card", "imgInsiraCartao", {18, 221, 415, 158}, this);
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
    try {
        if (!actions_.startUp())
            close(); // a new version takes over
    } catch (...) {
        // A last resort: start-up ends quietly and the window shows what was set up.
    }
}

bool MainWindow::VerificaCartao()
{
    return actions_.card.VerificaCartao();
}

void MainWindow::focusFirstAction()
{
    // The first key a patient presses does what the window offers, never closes it.
    if (Picture1->isVisibleTo(this))
        Picture1->setFocus();
    else if (imgOK->isVisibleTo(this))
        imgOK->setFocus();
}

void MainWindow::imgOK_Click()
{
    VerificaCartao();
}

void MainWindow::imgUnload_Click()
{
    if (actions_.sending.stoppable())
        actions_.sending.askToStop();
    else if (!busy_)
        close();
}

void MainWindow::Label2_Click()
{
    if (!busy_)
        actions_.openProductPage();
}

void MainWindow::Picture1_Click()
{
    if (!VerificaCartao())
        return;
    beginAction();
    actions_.sending.send();
    endAction();
}

void MainWindow::Picture2_Click()
{
    if (!VerificaCartao())
        return;
    Label1->clear();
    beginAction();
    QCoreApplication::processEvents();
    actions_.parameters.download();
    endAction();
}

void MainWindow::beginAction()
{
    busy_ = true;
    actions_.beginAction();
    // The window holds the focus while the action runs: a disabled button would hand it on
    // to the close mark, where two presses of Return would stop the sending.
    setFocus();
    for (QWidget *control : actionControls())
        control->setEnabled(false);
}

void MainWindow::endAction()
{
    Label1->clear();
    uploadProgress->hide();
    uploadProgress->setValue(0);
    for (QWidget *control : actionControls())
        control->setEnabled(true);
    actions_.endAction();
    busy_ = false;
    focusFirstAction();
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
        if (actions_.sending.stoppable())
            actions_.sending.askToStop();
        return;
    }
    Form_Unload();
    event->accept();
}

void MainWindow::message(const QString &title, const QString &text, Icon icon,
                         const QString &details)
{
    Dialogs::message(this, title, text,
                     icon == Icon::Error ? Dialogs::Icon::Error : Dialogs::Icon::None, details);
}

bool MainWindow::askYesNo(const QString &title, const QString &text, Default byDefault)
{
    return Dialogs::askYesNo(
        this, title, text, byDefault == Default::No ? Dialogs::Default::No : Dialogs::Default::Yes);
}

QString MainWindow::askContact(const QString &current)
{
    return Dialogs::askText(this, "Velora - Adaptação",
                            "Verificamos que você ainda não é cliente Velora. Por favor, insira "
                            "seu e-mail ou telefone para que possamos entrar em contato.",
                            current);
}

void MainWindow::setStatus(const QString &text)
{
    Label1->setText(text);
    if (!text.isEmpty())
        QCoreApplication::processEvents(); // the action's controls take no input meanwhile
}

void MainWindow::showFileProgress(int fileNumber, int fileCount)
{
    Label1->setText(QString("Enviando arquivo %1 de %2").arg(fileNumber).arg(fileCount));
    uploadProgress->setRange(0, 1000);
    uploadProgress->show();
}

void MainWindow::startByteProgress()
{
    uploadProgress->setValue(0);
}

void MainWindow::showBytesSent(int perMille)
{
    uploadProgress->setValue(qMax(uploadProgress->value(), perMille)); // never steps back
}

void MainWindow::showAllBytesSent()
{
    uploadProgress->setValue(uploadProgress->maximum());
}

void MainWindow::showCardCaption(const QString &caption)
{
    lblCliente->setText(caption);
}

void MainWindow::showCardFound(bool found)
{
    imgInsiraCartao->setVisible(!found);
    imgOK->setVisible(!found);
    Picture1->setVisible(found);
    focusFirstAction();
}

void MainWindow::offerNewParameters(bool offered)
{
    Picture2->setVisible(offered);
}

void MainWindow::showStartUp(bool shown)
{
    splash_.setVisible(shown);
    if (shown)
        QCoreApplication::processEvents();
}

void MainWindow::showUpdateDownload()
{
    splash_.imgAtualizacao()->show();
    QCoreApplication::processEvents();
}
