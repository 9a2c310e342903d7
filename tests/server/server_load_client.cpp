// One clerk of the load test: registers students, chooses their courses and enters and changes
// their grades through the program's own record cursors, against the server that the program
// folder's data/server.conf names. Every operation is reported on standard output:
//
//   OK <monotonic ns> <table> <key 1> <key 2> <value>     stored
//   FAIL <monotonic ns> <table> <key 1> <key 2> <kind>    refused, with the store error's kind
//
// Usage: server_load_client PROGRAM_FOLDER CLIENT OPERATIONS
#include "data_access/database.h"
#include "data_access/record_cursor.h"
#include "data_access/store_error.h"

#include <QCoreApplication>
#include <QStringList>

#include <chrono>
#include <cstdio>

namespace {

long long now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void report(bool ok, const char* table, qint64 k1, qint64 k2, const QString& what)
{
    std::printf("%s %lld %s %lld %lld %s\n", ok ? "OK" : "FAIL", now(), table, static_cast<long long>(k1),
                static_cast<long long>(k2), qPrintable(what));
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: server_load_client PROGRAM_FOLDER CLIENT OPERATIONS\n");
        return 2;
    }
    data::Database::setProgramFolder(args[1]);
    const qint64 client = args[2].toLongLong();
    const int operations = args[3].toInt();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    // Each window keeps its cursor from opening, as the course selection and grade windows do.
    data::RecordCursor students;
    data::RecordCursor selections;
    data::RecordCursor grades;
    for (int op = 0; op < operations; ++op) {
        const qint64 sid = client * 1000000 + op / 4;
        const qint64 cid = 1 + (op / 4) % 3;
        const char* table = "";
        QString value;
        try {
            if (!students.isOpen()) students.setRecordSource("Tbl_student");
            if (!selections.isOpen()) selections.setRecordSource("Tbl_select");
            if (!grades.isOpen()) grades.setRecordSource("Tbl_no");
            switch (op % 4) {
            case 0:  // register a student: a known number is refused, as the window does
                table = "Tbl_student";
                value = QStringLiteral("c%1").arg(client);
                if (students.findFirst({{"Sid", sid}})) throw data::StoreError::of(data::StoreError::Kind::Duplicate);
                students.addNew();
                students.setField("Sid", QString::number(sid));
                students.setField("lname", value);
                students.setField("fname", QStringLiteral("بار"));
                students.setField("Bid", "1");
                students.update();
                break;
            case 1:  // choose a course and its teacher
                table = "Tbl_select";
                value = QString::number(cid * 10);
                if (!selections.findFirst({{"Sid", sid}, {"Cid", cid}})) {
                    selections.addNew();
                    selections.setField("Sid", QString::number(sid));
                    selections.setField("Cid", QString::number(cid));
                } else {
                    selections.edit();
                }
                selections.setField("Tid", value);
                selections.update();
                break;
            default:  // enter a grade (2), then change it (3): found, it is edited; else added
                table = "Tbl_no";
                value = op % 4 == 2 ? QString::number((sid * 7) % 21) : QStringLiteral("%1.5").arg(sid % 20);
                if (grades.findFirst({{"Sid", sid}, {"Cid", cid}})) {
                    grades.edit();
                } else {
                    grades.addNew();
                    grades.setField("Sid", QString::number(sid));
                    grades.setField("Cid", QString::number(cid));
                }
                grades.setField("No", value);
                grades.update();
                break;
            }
            report(true, table, sid, op % 4 == 0 ? 0 : cid, value);
        } catch (const data::StoreError& e) {
            report(false, table, sid, op % 4 == 0 ? 0 : cid, QString::number(int(e.kind())));
            std::fprintf(stderr, "client %lld op %d: %s\n", static_cast<long long>(client), op, qPrintable(e.detail()));
        }
    }
    return 0;
}
