// What every patient must be able to read and do: Portuguese boxes, a readable status line
// while busy, the keyboard and a screen reader, the link only when meant.
#include "WindowFixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QScreen>

#include <cmath>

namespace {

struct SeenBox {
    // Hidden buttons and buttons without text are left out.
    QStringList buttons; // as shown, without the mnemonic marks
    QRect geometry;
};

// Opens a real box with `open` and, once it is shown, reads it and closes it.
SeenBox seeBox(const std::function<void()> &open)
{
    SeenBox seen;
    // open() blocks in the box's own event loop; this timer keeps firing there, reading and
    // closing the box.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The open box is the active modal widget; until it is visible the tick does nothing.
        auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        for (QAbstractButton *button : box->findChildren<QAbstractButton *>())
            if (button->isVisible() && !button->text().isEmpty())
                seen.buttons << button->text().remove('&');
        seen.geometry = box->geometry();
        // Closing the box is what lets open() return.
        box->done(0);
    });
    poll.start(10);
    open();
    // Sorted so the comparison does not depend on the box's button order, giving {"Não", "Sim"}.
    seen.buttons.sort();
    return seen;
}

double luminance(QColor c)
{
    // Scales a channel from 0..255 to 0..1 and linearises it; 255 gives 1 and 0 gives 0.
    const auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    // Weighted sum of the linear channels: white gives 1.0, black 0.0.
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// WCAG's contrast between the darkest and the lightest pixel of a rendered text.
double contrastOf(const QImage &image)
{
    // Starting at the far ends, so the first pixel sets both bounds.
    double darkest = 1, lightest = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const double l = luminance(image.pixelColor(x, y));
            darkest = qMin(darkest, l);
            lightest = qMax(lightest, l);
        }
    // Black on white gives (1 + 0.05) / (0 + 0.05) = 21; an image of one colour gives 1.
    return (lightest + 0.05) / (darkest + 0.05);
}

class PatientAccess : public WindowFixture {
protected:
    QAccessibleInterface *accessible(const char *name)
    {
        // The accessibility view of the named control, as a screen reader would see it.
        return QAccessible::queryAccessibleInterface(control(name));
    }
    void focusWindow()
    {
        // Both calls, so QApplication::focusWidget reports the window's widgets and key clicks
        // reach them.
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
    }
};

} // namespace

TEST_F(PatientAccess, QtsOwnButtonsSpeakPortuguese)
{
    // Under LANG=C.UTF-8 any Portuguese button text below must come from the program, not from the
    // system's locale.
    ASSERT_EQ(qgetenv("LANG"), "C.UTF-8"); // whatever the system's language
    // Real boxes, so the buttons Qt itself draws can be read.
    Dialogs::setAnsweringMode(false);
    QWidget parent;
    EXPECT_EQ(seeBox([&] {
                  Dialogs::askYesNo(&parent, "Kivo", "Sobrescrever os parâmetros do equipamento?");
              }).buttons,
              (QStringList{"Não", "Sim"}));
    EXPECT_EQ(seeBox([&] {
                  Dialogs::message(&parent, "Velora", "Novos parâmetros salvos.",
                                   Dialogs::Icon::None);
              }).buttons,
              QStringList{"OK"});
    EXPECT_EQ(
        seeBox([&] { Dialogs::askText(&parent, "Velora - Adaptação", "E-mail?", ""); }).buttons,
        (QStringList{"Cancelar", "OK"}));
    const QStringList withDetails =
        seeBox([&] {
            Dialogs::message(&parent, "Velora", sendError, Dialogs::Icon::Error, "Fase: envio");
        }).buttons;
    EXPECT_TRUE(withDetails.contains("OK"));
    // The details must not bring Qt's English "Show Details..." button.
    EXPECT_FALSE(withDetails.join(' ').contains("Show")) << qPrintable(withDetails.join(", "));
}

TEST_F(PatientAccess, ContactBoxOpensCentredOverTheWindowAtAReadableWidth)
{
    card.resMed(serial.toLatin1());
    stand.answer({{"VerificaNumeroSerie", "false"}});
    Dialogs::setAnsweringMode(false);
    SeenBox seen;
    QTimer poll; // the box comes during start-up, before the window is shown
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            box && box->isVisible()) {
            seen.geometry = box->geometry();
            box->done(0);
        }
    });
    poll.start(10);
    start();
    ASSERT_TRUE(seen.geometry.isValid());
    // Between 300 and 520 pixels wide.
    EXPECT_LE(seen.geometry.width(), 520);
    EXPECT_GE(seen.geometry.width(), 300);
    // The box's centre lies within 40 pixels of the window's.
    EXPECT_LE((seen.geometry.center() - window->geometry().center()).manhattanLength(), 40);
    // The window itself sits centred on the screen, within 2 pixels.
    EXPECT_LE((window->geometry().center() - window->screen()->availableGeometry().center())
                  .manhattanLength(),
              2);
}

TEST_F(PatientAccess, StatusLineStaysReadableWhileSending)
{
    card.resMed(serial.toLatin1());
    start({"--delay-ms", "40"}); // the line stays up long enough to be looked at
    double contrast = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Measured once, the first time the line shows a file being sent, from the window's own
        // rendering of the label's area.
        if (contrast == 0 && label("Label1").startsWith("Enviando arquivo"))
            contrast = contrastOf(window->grab(control("Label1")->geometry()).toImage());
    });
    watch.start(1);
    click("Picture1");
    // 4.5 is the WCAG minimum contrast for normal text.
    EXPECT_GE(contrast, 4.5);
}

TEST_F(PatientAccess, ScreenReaderFindsNamedButtonsAndALink)
{
    card.resMed(serial.toLatin1());
    placeParameters();
    start();
    const std::pair<const char *, const char *> buttons[] = {{"Picture1", "Envie seus dados"},
                                                             {"Picture2", "Baixe novos parâmetros"},
                                                             {"imgOK", "OK"},
                                                             {"imgUnload", "Sair"}};
    // Each button must be a focusable Button with its spoken name and a press action.
    for (const auto &[name, spoken] : buttons) {
        QAccessibleInterface *button = accessible(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->role(), QAccessible::Button) << name;
        EXPECT_EQ(button->text(QAccessible::Name), QString(spoken)) << name;
        EXPECT_TRUE(button->state().focusable) << name;
        ASSERT_NE(button->actionInterface(), nullptr);
        EXPECT_TRUE(button->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
    }
    QAccessibleInterface *link = accessible("Label2");
    EXPECT_EQ(link->role(), QAccessible::Link);
    EXPECT_EQ(link->text(QAccessible::Name), "Saiba mais");
    EXPECT_TRUE(link->state().focusable);
    // Pressed through accessibility alone, the link opens exactly one page.
    link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(platform.openedUrls.size(), 1);
}

TEST_F(PatientAccess, KeyboardAloneSendsTheCard)
{
    card.resMed(serial.toLatin1());
    placeParameters();
    start();
    focusWindow();
    // The starting focus is recorded, then four Tabs must go round and come back to the send
    // button.
    QStringList order{QApplication::focusWidget()->objectName()};
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    // imgOK sits hidden on the insert-card panel while a card is there.
    EXPECT_EQ(order, (QStringList{"Picture1", "Picture2", "Label2", "imgUnload", "Picture1"}));

    // Space on the focused send button sends the card.
    QTest::keyClick(control("Picture1"), Qt::Key_Space);
    expectOneBox("Velora", successText, Dialogs::Icon::None);
    EXPECT_EQ(uploads().size(), 1);
    // Return on the link opens the page.
    QTest::keyClick(control("Label2"), Qt::Key_Return);
    EXPECT_EQ(platform.openedUrls.size(), 1);
}

TEST_F(PatientAccess, KeyboardStartsOnThePatientsAction)
{
    struct Case {
        const char *what;
        bool cardThere, parametersWaiting;
        const char *focused;
    };
    for (const Case &c : {Case{"identified device", true, false, "Picture1"},
                          Case{"parameters waiting", true, true, "Picture1"},
                          Case{"insert-card panel", false, false, "imgOK"}}) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty card and a reset server.
        QDir(card.root()).removeRecursively();
        QDir().mkpath(card.root());
        server.reset();
        if (c.cardThere)
            card.resMed(serial.toLatin1());
        if (c.parametersWaiting)
            placeParameters();
        start();
        focusWindow();
        EXPECT_EQ(window->focusWidget()->objectName(), c.focused);
        // The check runs again; focus must stay on the same control.
        click("imgOK"); // runs the check again, whatever it finds
        EXPECT_EQ(window->focusWidget()->objectName(), c.focused);
    }
    // The card inserted while the panel shows: OK finds it and the send button takes over.
    card.resMed(serial.toLatin1());
    // The panel's OK now finds the card, and focus moves to the send button.
    QTest::keyClick(control("imgOK"), Qt::Key_Space);
    EXPECT_EQ(window->focusWidget()->objectName(), "Picture1");

    // One press of Space sends the card; during the sending Return reaches no button.
    bool returnPressed = false;
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
        if (!returnPressed && label("Label1").startsWith("Enviando arquivo")) {
            returnPressed = true;
            // During sending focus sits on the window itself, so the two Returns reach no button.
            EXPECT_EQ(window->focusWidget(), window.get());
            QTest::keyClick(window->focusWidget(), Qt::Key_Return);
            QTest::keyClick(window->focusWidget(), Qt::Key_Return);
        }
    });
    press.start(1);
    QTest::keyClick(window->focusWidget(), Qt::Key_Space);
    // One box only: the Returns started no second send.
    expectOneBox("Velora", successText, Dialogs::Icon::None);
    EXPECT_EQ(window->focusWidget()->objectName(), "Picture1");
}

TEST_F(PatientAccess, SaibaMaisOpensOnlyOnALeftClickReleasedOverIt)
{
    card.resMed(serial.toLatin1());
    start();
    QWidget *link = control("Label2");
    QTest::mouseClick(link, Qt::RightButton);
    QTest::mouseClick(link, Qt::MiddleButton);
    // Pressed inside the link, then released at x = 200, past the link's 89-pixel width.
    QTest::mousePress(link, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(200, 5)); // let go outside it
    EXPECT_TRUE(platform.openedUrls.isEmpty());
    // Only a full left click over the link opens the page.
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(platform.openedUrls.size(), 1);
}

TEST_F(PatientAccess, LargerSystemFontCutsNoText)
{
    const QFont system = QApplication::font();
    QFont large = system;
    // Half again the system size.
    large.setPointSizeF(system.pointSizeF() * 1.5);
    QApplication::setFont(large);
    card.resMed(serial.toLatin1());
    start();
    auto *link = window->findChild<QLabel *>("Label2");
    // The link's text must fit in its width.
    EXPECT_LE(link->fontMetrics().horizontalAdvance(link->text()), link->width());
    for (const char *name : {"Label1", "lblCliente"}) {
        auto *status = window->findChild<QLabel *>(name);
        // The line height must fit the label's height.
        EXPECT_LE(status->fontMetrics().height(), status->height()) << name; // descenders included
    }
    // Restored so later tests run with the system font.
    QApplication::setFont(system);
}
