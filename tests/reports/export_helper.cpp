// A second program for the export tests, run as a child process (under a file system of
// its own, which only a process of its own can have):
//
//   export_helper xlsx <target> <rows>   writes "older" to target, then a sheet of that many
//                                        lines over it; prints the result's number, the
//                                        target's first bytes as hex, and the names in the
//                                        target's folder, one a line
#include "reports/engine/xlsx_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

using namespace reports::engine;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 || args[1] != QLatin1String("xlsx")) {
        std::fprintf(stderr, "usage: export_helper xlsx <target> <rows>\n");
        return 64;
    }
    const QString target = args[2];
    {
        QFile older(target);
        if (!older.open(QIODevice::WriteOnly)) return 2;
        older.write("older");
    }
    RowSet rows(QStringList {"Sid", "name", "No"});
    const int count = args[3].toInt();
    rows.reserve(count);
    for (int i = 0; i < count; ++i) rows.append({i, QStringLiteral("دانش آموز %1").arg(i), 10 + (i % 40) / 4.0});
    SheetLayout sheetLayout;
    sheetLayout.name = QStringLiteral("x");
    sheetLayout.columns = {{"شماره", "Sid"}, {"نام", "name"}, {"نمره", "No"}};
    const XlsxResult result = writeXlsx(sheetLayout, rows, target);
    QFile written(target);
    written.open(QIODevice::ReadOnly);
    std::printf("%d\n%s\n", int(result), written.read(8).toHex().constData());
    for (const QString& name : QDir(QFileInfo(target).absolutePath())
                                   .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        std::printf("%s\n", qPrintable(name));
    return 0;
}
