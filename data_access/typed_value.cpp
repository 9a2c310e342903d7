#include "data_access/typed_value.h"

#include "data_access/store_error.h"
#include "data_access/store_messages.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace data {

namespace {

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

}  // namespace

qint64 toKey(const QString& text, const QString& column)
{
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]{1,18}$"));
    const QString t = latinDigits(text.trimmed());
    if (!whole.match(t).hasMatch()) notANumber(text, column, true);
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    if (!ok) notANumber(text, column, true);
    return v;
}

double toDecimal(const QString& text, const QString& column)
{
    static const QRegularExpression decimal(QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)$"));
    const QString t = latinDigits(text.trimmed());
    if (!decimal.match(t).hasMatch()) notANumber(text, column, false);
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v)) notANumber(text, column, false);
    return v;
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
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return QString::number(static_cast<qint64>(d));
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

}  // namespace data
