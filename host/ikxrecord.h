#ifndef IKXRECORD_H
#define IKXRECORD_H

#include "host/kxnotehost_global.h"

#include <QString>
#include <QStringList>
#include <QVariant>

// One row of a record table: named fields in the table's column order.
class KXNOTEHOST_EXPORT IKXRecord
{
public:
    virtual ~IKXRecord() = default;

    // The field's value as an integer; 0 for a missing or non-numeric field.
    virtual int intValue(const QString& field) const = 0;
    // The field's value as text; empty for a missing field.
    virtual QString stringValue(const QString& field) const = 0;
    // The raw value; an invalid QVariant for a missing field.
    virtual QVariant value(const QString& field) const = 0;
    // Sets a field in memory only (flag is kept for callers, 0 everywhere).
    // Unknown fields are ignored.
    virtual void setValue(const QString& field, const QVariant& value, int flag = 0) = 0;

    virtual bool hasField(const QString& field) const = 0;
    virtual QStringList fieldNames() const = 0;
};

#endif
