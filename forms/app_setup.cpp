#include "forms/app_setup.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace forms {

QString digitFamily() { return QStringLiteral("Vorlan Digits"); }

void setupApplication(QApplication& app)
{
    QApplication::setApplicationName(QStringLiteral("Vorlan1"));
    QApplication::setLayoutDirection(Qt::RightToLeft);
    // The windows stay up while the program runs: only the exit question ends it.
    app.setQuitOnLastWindowClosed(false);

    // The program speaks Persian (Iran) whatever the machine's locale: Solar Hijri dates,
    // Persian digits and names in the dates and numbers it makes, Persian standard dialogs.
    // Qt carries the locale's data itself, so the machine need not have it installed.
    QLocale::setDefault(QLocale(QLocale::Persian, QLocale::Iran));

    // The layouts name Windows fonts; map them once to the installed ones. Each face is
    // found letter by letter in the order given. Every digit, Latin or Persian, is drawn by
    // the program's digit face in Nazli's Persian shapes, so that numbers read at the size
    // and weight of the Persian text beside them and show one shape everywhere; the text
    // itself keeps the digits it holds. Latin letters ("Darvik", "save") in Liberation Sans,
    // whose lines the digit face keeps (Nazli's own Latin is serif); Persian in Nazli, which
    // has Tahoma's widths for Persian text, so labels fit the places the layouts give them.
    for (const char* style : {"Regular", "Bold"})
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/VorlanDigits-%1.ttf").arg(QLatin1String(style)));
    const QString digits = digitFamily();
    const QString latin = QStringLiteral("Liberation Sans");
    QFont::insertSubstitutions(
        QStringLiteral("Tahoma"),
        {digits, latin, QStringLiteral("Nazli"), QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans Arabic")});
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), {digits, latin, QStringLiteral("Nazli")});
    QFont::insertSubstitutions(QStringLiteral("Arial"), {digits, latin, QStringLiteral("Noto Sans Arabic")});
    QFont::insertSubstitutions(QStringLiteral("B Titr"),
                               {digits, latin, QStringLiteral("Titr"), QStringLiteral("Noto Naskh Arabic")});
    QFont base(QStringLiteral("Tahoma"));
    base.setPointSizeF(8.25);
    QApplication::setFont(base);

    // Standard buttons and dialogs speak Persian.
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* name : {"qtbase_fa", "qt_fa"}) {
        auto* translator = new QTranslator(&app);
        if (translator->load(QString::fromLatin1(name), dir))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }
}

}  // namespace forms
