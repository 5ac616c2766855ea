#include "ui/Translations.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

void installPortugueseTexts()
{
    static QTranslator qtTexts;
    static const bool loaded = qtTexts.load(":/translations/qtbase_pt_BR.qm");
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    if (loaded) // into each application object: the command line's comes before the windows'
        QCoreApplication::installTranslator(&qtTexts);
}
