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

    // The layouts name Windows fonts; map them once to the installed ones. Nazli has
    // Tahoma's widths for Persian text, so labels fit the places the layouts give them.
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("Nazli"), QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans Arabic")});
    QFont::insertSubstitutions(QStringLiteral("Arial"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Noto Sans Arabic")});
    QFont::insertSubstitutions(QStringLiteral("B Titr"),
                               {QStringLiteral("Titr"), QStringLiteral("Noto Naskh Arabic")});
    QFont base(QStringLiteral("Tahoma"));
    base.setPointSizeF(8.25);
    QApplication::setFont(base);

    // Standard buttons and dialogs speak Persian.
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* name : {"qtbase_fa", "qt_fa"}) {
        auto* translator = new QTranslator(&app);
        if (translator->load(QString::fromLatin1(name), dir)) QCoreApplication::installTranslator(translator);
        else delete translator;
    }
}

} // namespace forms
