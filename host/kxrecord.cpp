/*
 * Stores field names and values in two lists of equal length, matched by position. Access by name
 * looks up the index first; an unknown field reads as 0, an empty string or a null QVariant, and
 * writing to it does nothing.
 */
#include "host/kxrecord.h"

KXRecord::KXRecord(const QStringList& fields)
    : m_fields(fields)
    , m_values(fields.size())
{
}

int KXRecord::indexOf(const QString& field) const
{
    // The match is case-sensitive; of duplicate names the first is used, and -1 means unknown.
    return m_fields.indexOf(field);
}

int KXRecord::intValue(const QString& field) const
{
    const int i = indexOf(field);
    if (i < 0)
        return 0;
    bool ok = false;
    const int v = m_values.at(i).toInt(&ok);
    // The text "12" gives 12, while "abc" gives 0, the same as an unknown field.
    return ok ? v : 0;
}

QString KXRecord::stringValue(const QString& field) const
{
    const int i = indexOf(field);
    return i < 0 ? QString() : m_values.at(i).toString();
}

QVariant KXRecord::value(const QString& field) const
{
    const int i = indexOf(field);
    return i < 0 ? QVariant() : m_values.at(i);
}

void KXRecord::setValue(const QString& field, const QVariant& value, int flag)
{
    Q_UNUSED(flag);
    const int i = indexOf(field);
    if (i >= 0)
        m_values[i] = value;
}

void KXRecord::setValueAt(int nIndex, const QVariant& value)
{
    if (nIndex >= 0 && nIndex < m_values.size())
        m_values[nIndex] = value;
}

bool KXRecord::hasField(const QString& field) const
{
    return indexOf(field) >= 0;
}

QStringList KXRecord::fieldNames() const
{
    return m_fields;
}

std::shared_ptr<IKXRecord> KXRecord::create(const QStringList& fields)
{
    return std::make_shared<KXRecord>(fields);
}
