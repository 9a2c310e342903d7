#include "data_access/typed_value.h"

#include "data_access/store_error.h"
#include "data_access/store_messages.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace data {

namespace {

// The message names the column; the detail carries the text as typed, before trimming and digit
// mapping.
[[noreturn]] void notANumber(const QString& text, const QString& column, bool whole)
{
    const QString msg = whole ? messages::notAWholeNumber(column) : messages::notADecimal(column);
    throw StoreError(StoreError::Kind::NotANumber, msg, QStringLiteral("'%1' is not a number").arg(text));
}

// Digits typed on a Persian or Arabic keyboard count as digits, and that keyboard's decimal
// separator (U+066B) as the point.
QString latinDigits(QString s)
{
    for (QChar& c : s) {
        const ushort u = c.unicode();
        if (u >= 0x06F0 && u <= 0x06F9)
            c = QChar('0' + (u - 0x06F0));
        else if (u >= 0x0660 && u <= 0x0669)
            c = QChar('0' + (u - 0x0660));
        else if (u == 0x066B)
            c = QLatin1Char('.');
    }
    return s;
}

// The number a clerk typed, once the text, trimmed and with Latin digits, has the written
// form `form`: `convert` reads it (setting its flag to false when it cannot). Anything else,
// and a value that is not finite, throws the number error of `column`.
template <class Convert>
auto readNumber(const QString& text, const QString& column, const QRegularExpression& form, bool whole, Convert convert)
{
    const QString t = latinDigits(text.trimmed());
    if (!form.match(t).hasMatch()) notANumber(text, column, whole);
    bool ok = false;
    const auto v = convert(t, &ok);
    if (!ok || !std::isfinite(double(v))) notANumber(text, column, whole);
    return v;
}

}  // namespace

qint64 toKey(const QString& text, const QString& column)
{
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]{1,18}$"));
    return readNumber(text, column, whole, true, [](const QString& t, bool* ok) { return t.toLongLong(ok); });
}

double toDecimal(const QString& text, const QString& column)
{
    static const QRegularExpression decimal(QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)$"));
    return readNumber(text, column, decimal, false, [](const QString& t, bool* ok) { return t.toDouble(ok); });
}

QString displayText(const QVariant& value)
{
    if (!value.isValid() || value.isNull()) return QString();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: return decimalText(value.toDouble());
    case QMetaType::QByteArray: return QString();
    default: return value.toString();
    }
}

QString decimalText(double d)
{
    // The finite test guards the cast, which is undefined for infinity.
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return QString::number(static_cast<qint64>(d));
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

}  // namespace data
