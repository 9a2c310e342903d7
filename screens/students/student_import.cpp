/*
 * Turns a spreadsheet's rows into new student records in two steps that must run in order: check()
 * builds a Plan and writes nothing, and store() inserts that Plan's students. check() first maps
 * headings to database columns, then tests the rows against the grade levels and student numbers
 * already stored, gathering problems instead of stopping at the first bad row. A plan may hold
 * good students beside problems, so a caller looks at the problems before storing. Both steps walk
 * kColumns, which keeps each row's values in line with the INSERT's columns.
 */
#include "screens/students/student_import.h"

#include "data_access/history.h"
#include "data_access/statement.h"
#include "data_access/store_error.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace students::import {

namespace {

// For finding a heading only: no blanks, one yeh, one kaf.
QString folded(const QString& text)
{
    // Arabic yeh and alef maksura both become Persian yeh, and Arabic kaf becomes Persian kaf. The
    // zero-width non-joiner and the two direction marks are dropped along with the blanks, since
    // they can sit unseen in a heading. The result serves comparison only; messages show the
    // heading as the file writes it.
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c.isSpace() || c == QChar(0x200c) || c == QChar(0x200f) || c == QChar(0x200e)) continue;
        if (c == QChar(0x064a) || c == QChar(0x0649)) c = QChar(0x06cc);
        if (c == QChar(0x0643)) c = QChar(0x06a9);
        out += c;
    }
    return out;
}

// One importable field. The headings are the accepted spellings, matched after folding; the label
// is used when the heading is absent altogether, and the missing text when the column exists but a
// row's cell is empty.
struct Field {
    const char* column;
    QString label;  // the registration window's label, for the clerk
    QStringList headings;
    QString missing;  // the registration's message for an empty required field
};

// In the registration's test order, the required fields first.
const QList<Field>& fields()
{
    // The order matters: the first kRequired entries are the required fields, and their problems
    // are listed in this order. The optional fields carry no missing text.
    static const QList<Field> all = {
        {"Sid",
         QStringLiteral("کد دانش آموز"),
         {QStringLiteral("کد دانش آموز"), QStringLiteral("شماره دانش آموز")},
         QStringLiteral("كد دانش اموز را وارد كنيد")},
        {"lname", QStringLiteral("نام "), {QStringLiteral("نام ")}, QStringLiteral("نام دانش اموز را وارد كنيد")},
        {"fname",
         QStringLiteral("نام خانوادگي"),
         {QStringLiteral("نام خانوادگي")},
         QStringLiteral("نام خانوادگي دانش اموز را وارد كنيد")},
        {"fader",
         QStringLiteral("نام پدر"),
         {QStringLiteral("نام پدر")},
         QStringLiteral("نام پدردانش اموز را وارد كنيد")},
        {"code", QStringLiteral("کد ملي"), {QStringLiteral("کد ملي")}, QStringLiteral("کد ملي دانش اموز را وارد كنيد")},
        {"brithdate",
         QStringLiteral("ت تولد"),
         {QStringLiteral("ت تولد"), QStringLiteral("تاريخ تولد")},
         QStringLiteral("تاريخ تولد دانش اموز را وارد كنيد")},
        {"vdate",
         QStringLiteral("سال ورودي"),
         {QStringLiteral("سال ورودي")},
         QStringLiteral("سال ورودي دانش اموز را وارد كنيد")},
        {"Bid",
         QStringLiteral("پايه تحصيلي"),
         {QStringLiteral("پايه تحصيلي"), QStringLiteral("کد پايه تحصيلي")},
         QStringLiteral("پايه تحصيلي دانش اموز را وارد كنيد")},
        {"jabfader", QStringLiteral("شغل پدر"), {QStringLiteral("شغل پدر")}, {}},
        {"telfader", QStringLiteral("موبايل پدر"), {QStringLiteral("موبايل پدر"), QStringLiteral("تلفن پدر")}, {}},
        {"telhome", QStringLiteral("تلفن منزل"), {QStringLiteral("تلفن منزل")}, {}},
        {"adres", QStringLiteral("آدرس محل سکونت "), {QStringLiteral("آدرس محل سکونت "), QStringLiteral("آدرس")}, {}},
    };
    return all;
}

// Counts the leading entries of fields(), from Sid to Bid. A field added to or moved within that
// list must keep the required ones in front, or this number must change with it.
constexpr int kRequired = 8;

// Tbl_student's columns, in the order they are written.
const char* const kColumns[] = {"Sid",      "lname",    "fname",   "fader", "brithdate", "code",
                                "jabfader", "telfader", "telhome", "adres", "Bid",       "vdate"};

// Takes a number only when it has no fractional part: "12" and "12.0" give 12, while "12.5" fails.
// The limit of 9.0e15 lies below 2^53, so whole numbers in the range fit a double exactly before
// the conversion to qint64. On failure *value is left alone.
bool wholeNumber(const QString& text, qint64* value)
{
    double d = 0;
    if (!parseNumber(text, &d) || d != std::floor(d) || std::fabs(d) > 9.0e15) return false;
    *value = qint64(d);
    return true;
}

}  // namespace

// The whole folded heading must match, so the heading for the name is not taken for the one for
// the father's name, which merely begins with it. The known headings are folded too, so fields()
// may spell them with either yeh or kaf.
QString fieldOfHeading(const QString& heading)
{
    const QString key = folded(heading);
    if (key.isEmpty()) return {};
    for (const Field& f : fields())
        for (const QString& h : f.headings)
            if (folded(h) == key) return QString::fromLatin1(f.column);
    return {};
}

// Rewrites the digits and the decimal sign as ASCII, then tests the shape before converting. A
// thousands separator, an exponent or an inner blank makes it fail. Use *value only when the
// result is true, as it may be written before the last test fails.
bool parseNumber(const QString& text, double* value)
{
    QString ascii;
    for (QChar c : text.trimmed()) {
        const ushort u = c.unicode();
        if (u >= 0x06f0 && u <= 0x06f9)
            ascii += QChar(u'0' + (u - 0x06f0));
        else if (u >= 0x0660 && u <= 0x0669)
            ascii += QChar(u'0' + (u - 0x0660));
        else if (u == 0x066b || u == u'.')
            ascii += QLatin1Char('.');
        else if (u == u'-' || u == u'+' || (u >= u'0' && u <= u'9'))
            ascii += c;
        else
            return false;
    }
    // Accepts "5", "-5.", "+5.25" and ".5"; refuses a lone ".", a lone sign and a sign between
    // digits, which the loop above lets through.
    static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)$"));
    if (!number.match(ascii).hasMatch()) return false;
    bool ok = false;
    *value = ascii.toDouble(&ok);
    return ok && std::isfinite(*value);
}

// Leaves the plan with at least one problem or at least one student, so a plan without problems
// has something to store. Errors from the database reads are not caught here; the caller handles
// them.
Plan check(const sheet::Sheet& sheet)
{
    Plan plan;
    plan.fileName = sheet.fileName;
    plan.sha256 = sheet.sha256;
    // A sheet without rows gives an empty list here, so each required heading is then reported as
    // absent.
    const QStringList headings = sheet.rows.value(0);
    // Where each field stands: the first column under its heading.
    QHash<QString, int> at;
    QHash<QString, QString> headingOf;
    for (int c = 0; c < headings.size(); ++c) {
        const QString field = fieldOfHeading(headings[c]);
        // When two columns name the same field the left one counts and the other is ignored.
        if (!field.isEmpty() && !at.contains(field)) {
            at.insert(field, c);
            headingOf.insert(field, headings[c]);
        }
    }
    for (int i = 0; i < kRequired; ++i) {
        const Field& f = fields()[i];
        if (!at.contains(QString::fromLatin1(f.column)))
            plan.problems.append({1, f.label.trimmed(), QStringLiteral("ستوني با اين عنوان در رديف اول نيست")});
    }
    // Without the required columns each row would repeat the same complaint, so checking ends
    // here, before the database is read.
    if (!plan.problems.isEmpty()) return plan;

    // Both sets are read once, so testing a row needs no query of its own.
    QSet<qint64> levels, registered;
    {
        data::Statement q(QStringLiteral("SELECT Bid FROM Tbl_base"));
        while (q.next()) levels.insert(q.value(0).toLongLong());
    }
    {
        data::Statement q(QStringLiteral("SELECT Sid FROM Tbl_student"));
        while (q.next()) registered.insert(q.value(0).toLongLong());
    }
    // The spreadsheet row where each new student number first stood, so that a repeat can name it.
    QHash<qint64, int> rowOfSid;
    for (int r = 1; r < sheet.rows.size(); ++r) {
        const QStringList& cells = sheet.rows[r];
        // A column the sheet lacks gets index -1, and a row may be shorter than the headings;
        // value() returns an empty string in both cases.
        auto cell = [&](const char* column) { return cells.value(at.value(QString::fromLatin1(column), -1)); };
        // Only columns with a known heading count, so a row with text solely in ignored columns is
        // also passed over.
        bool blank = true;
        for (auto it = at.cbegin(); it != at.cend(); ++it)
            if (!cells.value(it.value()).isEmpty()) blank = false;
        if (blank) continue;  // an empty row between the students
        // rows[1] is the spreadsheet's row 2, as the index starts at 0 and the row numbers at 1.
        const int row = r + 1;
        // Comparing with this count later tells whether the present row added a problem, whatever
        // earlier rows did.
        const int before = int(plan.problems.size());
        for (int i = 0; i < kRequired; ++i) {
            const Field& f = fields()[i];
            if (cell(f.column).isEmpty())
                plan.problems.append({row, headingOf.value(QString::fromLatin1(f.column)), f.missing});
        }
        qint64 sid = 0, bid = 0;
        const QString sidText = cell("Sid");
        const QString bidText = cell("Bid");
        // An empty number was already reported by the loop above, so it does not get a second
        // message here.
        if (!sidText.isEmpty()) {
            if (!wholeNumber(sidText, &sid)) {
                plan.problems.append({row, headingOf.value("Sid"), QStringLiteral("کد دانش آموز بايد عدد صحيح باشد")});
            } else if (registered.contains(sid)) {
                plan.problems.append(
                    {row, headingOf.value("Sid"),
                     QStringLiteral("اطلاعات  دانش اموز ") + sidText + QStringLiteral("   ثبت شده است ")});
            } else if (rowOfSid.contains(sid)) {
                plan.problems.append(
                    {row, headingOf.value("Sid"),
                     QStringLiteral("اين کد دانش آموز در رديف %1 هم آمده است").arg(rowOfSid.value(sid))});
            } else {
                // Entered even if the row has other problems, so repeats are found in the same
                // pass. With number 12 in rows 2, 5 and 9, rows 5 and 9 both point to row 2.
                rowOfSid.insert(sid, row);
            }
        }
        if (!bidText.isEmpty()) {
            if (!wholeNumber(bidText, &bid))
                plan.problems.append({row, headingOf.value("Bid"), QStringLiteral("پايه تحصيلي بايد عدد صحيح باشد")});
            else if (!levels.contains(bid))
                plan.problems.append(
                    {row, headingOf.value("Bid"),
                     QStringLiteral("پايه تحصيلي ") + bidText + QStringLiteral(" در بانک اطلاعات نيست")});
        }
        // Past this point sid and bid hold parsed numbers; a row where either failed has added a
        // problem and is left out.
        if (plan.problems.size() != before) continue;
        QVariantList values;
        for (const char* column : kColumns) {
            if (QLatin1String(column) == QLatin1String("Sid"))
                values << sid;
            else if (QLatin1String(column) == QLatin1String("Bid"))
                values << bid;
            else if (at.contains(QString::fromLatin1(column)))
                values << QVariant(cell(column).isNull() ? QString::fromLatin1("") : cell(column));
            else
                values << QVariant(QString::fromLatin1(""));
        }
        plan.students.append(values);
    }
    if (plan.students.isEmpty() && plan.problems.isEmpty())
        plan.problems.append(
            {2, QString(), QStringLiteral("زير عنوان‌ها هيچ دانش آموزي نيست")});
    return plan;
}

// Expects a plan without problems; it does not test the rows again. Returns false only for a
// StoreError, other exceptions pass to the caller, and progress and why may both be empty.
bool store(const Plan& plan, const std::function<void(int)>& progress, QString* why)
{
    QString sql = QStringLiteral("INSERT INTO Tbl_student (");
    QString marks;
    // Builds the column list and a matching row of "?" marks, so the values are bound and never
    // become part of the SQL text.
    for (const char* column : kColumns) {
        if (!marks.isEmpty()) {
            sql += QStringLiteral(", ");
            marks += QStringLiteral(", ");
        }
        sql += QLatin1String(column);
        marks += QLatin1Char('?');
    }
    sql += QStringLiteral(") VALUES (") + marks + QLatin1Char(')');
    try {
        // Declared inside the try, so an exception destroys the transaction before commit() is
        // reached.
        data::Transaction tx;
        int done = 0;
        for (const QVariantList& values : plan.students) {
            data::Statement(sql, values).run();
            // For 600 students this reports 250 and 500, and the call after the commit reports
            // 600. The calls made here run while the transaction is still open.
            if (++done % 250 == 0 && progress) progress(done);
        }
        // Comes after the inserts, because the import row records how many rows the tables then
        // hold, and before the commit, so that it stands or falls with them.
        data::history::writeImportRow(plan.fileName, plan.sha256);
        tx.commit();
        if (progress) progress(done);
    } catch (const data::StoreError& e) {
        if (why) *why = e.message();
        return false;
    }
    return true;
}

QString problemsText(const QList<Problem>& problems)
{
    QString text = QStringLiteral("رديف\tستون\tاشکال\n");
    for (const Problem& p : problems)
        text += QString::number(p.row) + QLatin1Char('\t') + p.column + QLatin1Char('\t') + p.why + QLatin1Char('\n');
    return text;
}

}  // namespace students::import
