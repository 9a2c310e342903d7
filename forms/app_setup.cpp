#include "forms/app_setup.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QProxyStyle>
#include <QTranslator>

namespace forms {

namespace {

// Qt's Persian translations mark mnemonics with "&" (an underline under one letter), which
// breaks the joining of Persian letters: captions in Persian carry none ("&&" stays "&").
class PersianTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override
    {
        return withoutMnemonics(QTranslator::translate(context, sourceText, disambiguation, n));
    }
};

// The standard dialogs' buttons without icons: an icon beside a Persian caption pushes the
// caption against the button's edge.
class DialogStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

QString withoutMnemonics(const QString& text)
{
    bool persian = false;
    for (const QChar c : text)
        if (c.script() == QChar::Script_Arabic) {
            persian = true;
            break;
        }
    if (!persian || !text.contains(QLatin1Char('&'))) return text;
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
                out += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        out += text[i];
    }
    return out;
}

QString digitFamily() { return QStringLiteral("Vorlan Digits"); }

void setupApplication(QApplication& app)
{
    QApplication::setApplicationName(QStringLiteral("Vorlan1"));
    QApplication::setLayoutDirection(Qt::RightToLeft);
    // The windows stay up while the program runs: only the exit question ends it.
    app.setQuitOnLastWindowClosed(false);

    QApplication::setStyle(new DialogStyle);

    // The program speaks Persian (Iran) whatever the machine's locale: Solar Hijri dates,
    // Persian digits and names in the dates and numbers it makes, Persian standard dialogs.
    // Qt carries the locale's data itself, so the machine need not have it installed.
    QLocale::setDefault(QLocale(QLocale::Persian, QLocale::Iran));

#ifdef Q_OS_WIN
    // The fonts Windows lacks come in the program folder's fonts/: the titles' face, and the
    // faces below for a Tahoma without Persian letters. Where the system's Tahoma has every
    // letter, the windows are in it.
    const QDir bundled(QApplication::applicationDirPath() + QStringLiteral("/fonts"));
    for (const QString& name : bundled.entryList({QStringLiteral("*.ttf")}, QDir::Files))
        QFontDatabase::addApplicationFont(bundled.filePath(name));
#endif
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
        auto* translator = new PersianTranslator(&app);
        if (translator->load(QString::fromLatin1(name), dir))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }
}

}  // namespace forms
