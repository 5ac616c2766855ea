#include "ui/Translations.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

void installPortugueseTexts()
{
    static QTranslator qtTexts;
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    if (qtTexts.isEmpty() && qtTexts.load(":/translations/qtbase_pt_BR.qm"))
        QCoreApplication::installTranslator(&qtTexts);
}
