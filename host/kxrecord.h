#ifndef KXRECORD_H
#define KXRECORD_H

#include "host/ikxrecord.h"

#include <QHash>
#include <QVector>
#include <memory>

// In-memory record with a fixed, ordered list of fields (a table's layout).
class KXNOTEHOST_EXPORT KXRecord : public IKXRecord
{
public:
    explicit KXRecord(const QStringList& fields);

    int intValue(const QString& field) const override;
    QString stringValue(const QString& field) const override;
    QVariant value(const QString& field) const override;
    void setValue(const QString& field, const QVariant& value, int flag = 0) override;
    bool hasField(const QString& field) const override;
    QStringList fieldNames() const override;

    // Values in field order; unset fields are null QVariants.
    const QVector<QVariant>& values() const { return m_values; }
    int indexOf(const QString& field) const;
    // Sets the value of the nIndex-th field (no-op outside the layout).
    void setValueAt(int nIndex, const QVariant& value);

    // A record with the given layout (shares nothing with others).
    static std::shared_ptr<IKXRecord> create(const QStringList& fields);

private:
    QStringList m_fields;
    QVector<QVariant> m_values;
};

#endif
