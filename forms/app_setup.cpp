#include "forms/app_setup.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>

namespace forms {

void setupApplication(QApplication& app)
{
    QApplication::setApplicationName(QStringLiteral("Vorlan1"));
    QApplication::setLayoutDirection(Qt::RightToLeft);
    // The windows stay up while the program runs: only the exit question ends it.
    app.setQuitOnLastWindowClosed(false);

    // The layouts name Windows fonts; map them once to the installed ones. Each face is
    // found letter by letter in the order given: Latin letters and digits (codes, dates,
    // "Darvik") in Liberation Sans, a sans whose digits are as wide as Tahoma's and whose
    // lines are no taller than Nazli's (Nazli's own Latin is serif); Persian in Nazli, which
    // has Tahoma's widths for Persian text, so labels fit the places the layouts give them.
    const QString latin = QStringLiteral("Liberation Sans");
    QFont::insertSubstitutions(
        QStringLiteral("Tahoma"),
        {latin, QStringLiteral("Nazli"), QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans Arabic")});
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), {latin, QStringLiteral("Nazli")});
    QFont::insertSubstitutions(QStringLiteral("Arial"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Noto Sans Arabic")});
    QFont::insertSubstitutions(QStringLiteral("B Titr"),
                               {latin, QStringLiteral("Titr"), QStringLiteral("Noto Naskh Arabic")});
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
