#include "data_access/schema.h"

#include <QHash>

namespace data::schema {

namespace {

using T = ColumnType;

// What the windows call the columns, where they name them.
namespace title {
const char* const kLevel = "پایه تحصیلی";
const char* const kLevelName = "عنوان پایه تحصیلی";
const char* const kCourse = "کد درس";
const char* const kCourseName = "نام درس";
const char* const kUnits = "تعداد واحد";
const char* const kTeacher = "کد معلم";
const char* const kTeacherName = "نام و نام خانوادگی";
const char* const kDegree = "مدرک تحصیلی";
const char* const kPhone = "تلفن تماس";
const char* const kAddress = "آدرس";
const char* const kStudent = "کد دانش‌آموز";
const char* const kFirstName = "نام";
const char* const kLastName = "نام خانوادگی";
const char* const kGrade = "نمره";
}  // namespace title

// Folded (lower-case) names to the file's spelling, built once from the description.
struct Spellings {
    QHash<QString, const Table*> tables;  // the six and Query1
    QHash<QString, QString> anyColumn;  // the first of the six tables that has the name
    QHash<const Table*, QHash<QString, QString>> columns;  // each of the six and Query1
};

const Spellings& spellings()
{
    static const Spellings s = [] {
        Spellings out;
        auto add = [&out](const Table& t) {
            out.tables.insert(QString::fromLatin1(t.name).toLower(), &t);
            QHash<QString, QString>& own = out.columns[&t];
            for (const Column& c : t.columns)
                own.insert(QString::fromLatin1(c.name).toLower(), QString::fromLatin1(c.name));
        };
        for (const Table& t : recordTables()) {
            add(t);
            for (const Column& c : t.columns) {
                const QString folded = QString::fromLatin1(c.name).toLower();
                if (!out.anyColumn.contains(folded)) out.anyColumn.insert(folded, QString::fromLatin1(c.name));
            }
        }
        add(reportQuery());
        return out;
    }();
    return s;
}

}  // namespace

const Column* Table::column(QStringView name) const
{
    for (const Column& c : columns)
        if (name.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

const std::vector<Table>& recordTables()
{
    using namespace title;
    static const std::vector<Table> tables = {
        {"Tbl_base", {{"Bid", T::Integer, true, false, kLevel}, {"basename", T::Text, false, false, kLevelName}}},
        {"Tbl_lessen",
         {{"Cid", T::Integer, true, false, kCourse},
          {"booknam", T::Text, false, false, kCourseName},
          {"Bid", T::Integer, false, false, kLevel},
          {"vahed", T::Real, false, false, kUnits}}},
        {"Tbl_techer",
         {{"Tid", T::Integer, true, false, kTeacher},
          {"name", T::Text, false, false, kTeacherName},
          {"madrak", T::Text, false, false, kDegree},
          {"tel", T::Text, false, false, kPhone},
          {"cid", T::Integer, false, false, kCourse},  // the course the teacher teaches
          {"addres", T::Text, false, false, kAddress}}},
        {"Tbl_student",
         {{"Sid", T::Integer, true, false, kStudent},
          {"lname", T::Text, false, false, kFirstName},
          {"fname", T::Text, false, false, kLastName},
          {"fader", T::Text},
          {"brithdate", T::Text},
          {"code", T::Text},
          {"jabfader", T::Text},
          {"telfader", T::Text},
          {"telhome", T::Text},
          {"adres", T::Text},
          {"Bid", T::Integer, false, false, kLevel},
          {"vdate", T::Text},
          {"Picture", T::Blob}}},
        {"Tbl_select",
         {{"Sid", T::Integer, true, true, kStudent},
          {"Cid", T::Integer, true, true, kCourse},
          {"Tid", T::Integer, false, false, kTeacher}}},
        {"Tbl_no",
         {{"Sid", T::Integer, true, true, kStudent},
          {"Cid", T::Integer, true, true, kCourse},
          {"No", T::Real, false, false, kGrade}}},
    };
    return tables;
}

const Table& historyTable()
{
    static const Table table = {"Tbl_history",
                                {{"Hid", T::Integer, true, true},
                                 {"At", T::Text, false, true},
                                 {"Clerk", T::Text},
                                 {"Workstation", T::Text},
                                 {"Action", T::Text, false, true},
                                 {"TableName", T::Text},
                                 {"RowKey", T::Text},
                                 {"ColumnName", T::Text},
                                 {"OldValue", T::Text},
                                 {"NewValue", T::Text}}};
    return table;
}

const Table& reportQuery()
{
    static const Table query = {"Query1",
                                {{"Sid", T::Integer},
                                 {"lname", T::Text},
                                 {"fname", T::Text},
                                 {"fader", T::Text},
                                 {"Bid", T::Integer},
                                 {"basename", T::Text},
                                 {"Cid", T::Integer},
                                 {"booknam", T::Text},
                                 {"vahed", T::Real},
                                 {"No", T::Real}}};
    return query;
}

QByteArray tableList()
{
    QByteArray out;
    for (const Table& t : recordTables()) {
        if (!out.isEmpty()) out += ", ";
        out += t.name;
    }
    return out;
}

const Table* recordTableOrQuery(QStringView name) { return spellings().tables.value(name.toString().toLower()); }

QString tableSpelling(const QString& folded)
{
    const Table* t = spellings().tables.value(folded);
    return t ? QString::fromLatin1(t->name) : folded;
}

QString columnSpelling(const QString& folded, const Table* table)
{
    const Spellings& s = spellings();
    if (table) {
        const auto own = s.columns.constFind(table);
        if (own != s.columns.constEnd()) {
            const auto spelt = own->constFind(folded);
            if (spelt != own->constEnd()) return *spelt;
        }
    }
    return s.anyColumn.value(folded, folded);
}

QString columnTitle(const QString& column)
{
    for (const Table& t : recordTables())
        if (const Column* c = t.column(column); c && c->title) return QString::fromUtf8(c->title);
    return column;
}

}  // namespace data::schema
