/*
 * Creates records from a list of field names, sets a field and reads it back as a number and as
 * text. One table covers the conversions, and a separate test covers a name the record was not
 * created with.
 */
#include "host/kxrecord.h"

#include <QtTest>

// The record layer's field access: typed getters, unknown fields, layout order.
class tst_KXRecord : public QObject
{
    Q_OBJECT
private slots:
    void getters_data();
    void getters();
    void unknownFieldIsIgnored();
};

void tst_KXRecord::getters_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("asInt");
    QTest::addColumn<QString>("asText");
    QTest::newRow("int") << QVariant(42) << 42 << "42";
    QTest::newRow("numeric text") << QVariant("7") << 7 << "7";
    // Text that is not a number reads as 0, the same as null, so intValue alone cannot tell these
    // from a real 0.
    QTest::newRow("plain text") << QVariant("abc") << 0 << "abc";
    QTest::newRow("quotes and percent") << QVariant("it's 50% \"x\"") << 0 << "it's 50% \"x\"";
    QTest::newRow("null") << QVariant() << 0 << "";
}

void tst_KXRecord::getters()
{
    QFETCH(QVariant, value);
    QFETCH(int, asInt);
    QFETCH(QString, asText);
    auto rec = KXRecord::create({"id", "name"});
    rec->setValue("name", value, 0);
    QCOMPARE(rec->intValue("name"), asInt);
    QCOMPARE(rec->stringValue("name"), asText);
}

void tst_KXRecord::unknownFieldIsIgnored()
{
    auto rec = KXRecord::create({"id", "name"});
    // Setting an unknown name must neither fail nor add a field: reading it gives an empty string
    // and 0, and fieldNames keeps the two names in their original order.
    rec->setValue("nope", "x", 0);
    QVERIFY(!rec->hasField("nope"));
    QCOMPARE(rec->stringValue("nope"), QString());
    QCOMPARE(rec->intValue("nope"), 0);
    QCOMPARE(rec->fieldNames(), QStringList({"id", "name"}));
}

QTEST_GUILESS_MAIN(tst_KXRecord)
#include "tst_kxrecord.moc"
