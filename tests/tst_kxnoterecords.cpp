#include "store/kxnotedatabase.h"
#include "service/kxnoterecords.h"
#include "service/kxnotesearchhit.h"
#include "tests/support/kxtestsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>
#include <ctime>

using namespace KXNoteRecords;

// Answers of the note service turned into store rows: key lists, list mappings,
// the folder-listing replacement, search hits, users met, and service times.
class tst_KXNoteRecords : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void keyLists_data();
    void keyLists();
    void folderListingReplacesRows_data();
    void folderListingReplacesRows();
    void pagedListsAppendAndReportTotal_data();
    void pagedListsAppendAndReportTotal();
    void searchHitsAreMarked();
    void searchHitKeepsPlaceAndExtras_data();
    void searchHitKeepsPlaceAndExtras();
    void folderChildrenAreNotStored();
    void usersMetAreCollected();
    void shareSummaryKeepsRecipients_data();
    void shareSummaryKeepsRecipients();
    void convertTime_data();
    void convertTime();
    void convertTimeAcrossSummerTime();
    void convertTimeAfterAnother_data();
    void convertTimeAfterAnother();

private:
    static QJsonObject objectAt(const QString& fixture, const QString& path);
    static std::shared_ptr<KXTable> table(const QString& name) { return KXNoteDataBase::instance()->getTable(name); }
    static QStringList ids(std::shared_ptr<KXTable> table, const QString& field = QString(), const QString& value = QString());
};

void tst_KXNoteRecords::initTestCase()
{
    // A fixed zone three hours east of UTC, so local display times are known.
    qputenv("TZ", "KXT-3");
    tzset();
    QVERIFY(KXNoteDataBase::instance()->initMemoryDB());
}

void tst_KXNoteRecords::init()
{
    for (const char* name : {"notes", "noteshared", "myshare", "notetrash"})
        QVERIFY(table(name)->clear());
    clearUsers();
}

QJsonObject tst_KXNoteRecords::objectAt(const QString& fixture, const QString& path)
{
    QJsonValue v = QJsonDocument::fromJson(KXTestSupport::readFixture(fixture)).object();
    for (const QString& step : path.split('/', Qt::SkipEmptyParts)) {
        bool isIndex = false;
        const int i = step.toInt(&isIndex);
        v = isIndex ? v.toArray().at(i) : v.toObject().value(step);
    }
    return v.toObject();
}

QStringList tst_KXNoteRecords::ids(std::shared_ptr<KXTable> t, const QString& field, const QString& value)
{
    QStringList out;
    const auto rows = field.isEmpty() ? t->getRecordList() : t->getRecordList(field, value);
    for (const auto& r : rows)
        out << r->stringValue("id");
    out.sort();
    return out;
}

void tst_KXNoteRecords::keyLists_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("tableName");
    QTest::addColumn<QVariantMap>("expected");
    QTest::newRow("folder") << int(Folder) << "folder_listing.json" << "data/folders/0" << "notes"
        << QVariantMap{{"id", "F11"}, {"tenant_id", "t1"}, {"name", "Drafts & ideas"}, {"parent", "F1"},
                       {"full_path", "/root-1/F1/F11"}, {"full_name", "/Projects/Drafts & ideas"}, {"is_root", "0"},
                       {"page_id", ""}, {"created_by", "u1"}, {"owner_id", "u1"}, {"status", "1"}, {"type", "1"},
                       {"updated_at", "2020-12-14 03:26"}, {"created_at", "2020-12-14 02:00"}};
    QTest::newRow("note") << int(Note) << "folder_listing.json" << "data/documents/0" << "notes"
        << QVariantMap{{"id", "D1"}, {"tenant_id", "t1"}, {"folder_id", "F1"}, {"parent", "F1"}, {"page_id", "P1"},
                       {"name", "Meeting notes"}, {"owner_id", "u1"}, {"created_by", "u1"}, {"status", "1"},
                       {"type", "2"}, {"updated_at", "2020-12-14 03:26"}, {"created_at", "2020-12-10 13:00"},
                       {"reserved1", ""}};
    QTest::newRow("note page") << int(NotePage) << "note_page.json" << "" << "page"
        << QVariantMap{{"id", "P1"}, {"title", "Meeting notes"}, {"preview_text", "Agenda"}, {"updated_by", "u2"},
                       {"created_by", "u1"}, {"cover_img_url", "http://x/c.png"}, {"tags", "work"}, {"summary", "Sum"},
                       {"author", "u1"}, {"lastModifier", "u2"}, {"created_at", "2020-12-10 13:00"},
                       {"updated_at", "2020-12-14 03:26"}};
    QTest::newRow("share") << int(Share) << "shares.json" << "data/shares/0" << "noteshared"
        << QVariantMap{{"id", "S1"}, {"share_by", "u2"}, {"document_id", "D9"}, {"page_id", "P9"}, {"folder_id", "7"},
                       {"permission_type", "1"}, {"title", "Shared plan"}, {"created_at", "2020-12-14 03:26"},
                       {"read_amount", "0"}, {"share", "Bob"}};
    QTest::newRow("share summary") << int(ShareSummary) << "myshares.json" << "data/pages/0" << "myshare"
        << QVariantMap{{"id", "P1"}, {"title", "Meeting notes"}, {"isCollected", "true"}, {"isFollowed", "false"},
                       {"followCount", "3"}, {"created_at", "2020-12-14 03:26"}, {"unreadCount", "2"}};
    QTest::newRow("trash entry") << int(TrashEntry) << "trashes.json" << "data/trashes/0" << "notetrash"
        << QVariantMap{{"id", "101"}, {"tenant_id", "t1"}, {"business", "note"}, {"origin_id", "F5"},
                       {"title", "Old folder"}, {"origin_type", "8"}, {"path_ids", "root-1/F5"},
                       {"path_names", "My Notes/Old folder"}, {"deleted_by", "u1"}, {"status", "1"},
                       {"created_at", "2020-12-14 03:26"}, {"updated_at", "2020-12-14 03:26"}, {"deleted_user", "Alice"}};
    QTest::newRow("user keeps every user key") << int(User) << "user.json" << "" << "user"
        << QVariantMap{{"id", "u1"}, {"name", "Alice"}, {"token", "fixture-token"}, {"expired_time", "1900000000123"},
                       {"avatar_url", "http://x/a.png"}, {"app_folder_id", "root-1"}, {"org_name", "Org"},
                       {"username", "alice"}, {"password", ""}};
}

void tst_KXNoteRecords::keyLists()
{
    QFETCH(int, kind);
    QFETCH(QString, fixture);
    QFETCH(QString, path);
    QFETCH(QString, tableName);
    QFETCH(QVariantMap, expected);
    const QJsonObject object = objectAt(fixture, path);
    QVERIFY(!object.isEmpty());
    const auto rec = mapObject(Kind(kind), object, table(tableName));
    QVERIFY(rec);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        QVERIFY2(rec->hasField(it.key()), qPrintable(it.key()));
        QCOMPARE(rec->stringValue(it.key()), it.value().toString());
    }
    // The record stores: the store's table takes the row as mapped.
    if (tableName != "user") {
        QVERIFY(table(tableName)->appendRecord(rec));
        const auto row = table(tableName)->getFirstRecord("id", rec->value("id"));
        QVERIFY(row);
        QCOMPARE(row->stringValue("created_at"), rec->stringValue("created_at"));
    }
}

void tst_KXNoteRecords::folderListingReplacesRows_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("underF1");
    QTest::addColumn<int>("expected");
    QTest::newRow("with records") << "folder_listing.json" << QStringList{"D1", "D2", "F11", "F12"} << 0;
    QTest::newRow("emptied folder") << "folder_listing_empty.json" << QStringList() << 0;
}

void tst_KXNoteRecords::folderListingReplacesRows()
{
    QFETCH(QString, fixture);
    QFETCH(QStringList, underF1);
    QFETCH(int, expected);
    auto notes = table("notes");
    for (const auto& row : QList<QPair<QString, QString>>{{"stale", "F1"}, {"D1", "F1"}, {"other", "F2"}}) {
        auto rec = notes->newRecord();
        rec->setValue("id", row.first, 0);
        rec->setValue("parent", row.second, 0);
        rec->setValue("name", "old", 0);
        QVERIFY(notes->appendRecord(rec));
    }
    QCOMPARE(mapFolderListing(QString::fromUtf8(KXTestSupport::readFixture(fixture)), notes, "F1"), expected);
    QCOMPARE(ids(notes, "parent", "F1"), underF1);
    QCOMPARE(ids(notes, "parent", "F2"), QStringList{"other"});
    // The same answer again leaves the rows as they are; a row that differs is rewritten.
    const QString answer = QString::fromUtf8(KXTestSupport::readFixture(fixture));
    QCOMPARE(mapFolderListing(answer, notes, "F1"), 0);
    QCOMPARE(ids(notes, "parent", "F1"), underF1);
    const quint64 nWrites = notes->writeCount();
    QCOMPARE(mapFolderListing(answer, notes, "F1"), 0);
    QCOMPARE(notes->writeCount(), nWrites);
    if (!underF1.isEmpty()) {
        QVERIFY(notes->setFieldValue(notes->getFirstRecord("id", "D1"), "name", "edited here"));
        QCOMPARE(mapFolderListing(answer, notes, "F1"), 0);
        QCOMPARE(notes->getFirstRecord("id", "D1")->stringValue("name"), QString("Meeting notes"));
    }
    // A failed answer changes nothing.
    QCOMPARE(mapFolderListing(R"({"status":"failed","errCode":40004})", notes, "F2"), 40004);
    QCOMPARE(ids(notes, "parent", "F2"), QStringList{"other"});
}

void tst_KXNoteRecords::pagedListsAppendAndReportTotal_data()
{
    QTest::addColumn<QString>("listKey");
    QTest::addColumn<QString>("tableName");
    QTest::addColumn<int>("elements");
    QTest::addColumn<QString>("total");
    QTest::addColumn<int>("expected");
    QTest::newRow("shares, 20 of 45") << "shares" << "noteshared" << 20 << "45" << 45;
    QTest::newRow("my shares, no total") << "pages" << "myshare" << 3 << "" << 0;
    QTest::newRow("trash, fractional total") << "trashes" << "notetrash" << 2 << "7.9" << 7;
    QTest::newRow("trash, negative total") << "trashes" << "notetrash" << 1 << "-5" << 0;
    QTest::newRow("trash, huge total") << "trashes" << "notetrash" << 1 << "1e30" << INT_MAX;
}

void tst_KXNoteRecords::pagedListsAppendAndReportTotal()
{
    QFETCH(QString, listKey);
    QFETCH(QString, tableName);
    QFETCH(int, elements);
    QFETCH(QString, total);
    QFETCH(int, expected);
    QJsonArray list;
    for (int i = 0; i < elements; ++i)
        list.append(QJsonObject{{"id", QString("e%1").arg(i)}, {"title", "t"}, {"origin_type", 2}});
    list.append(QJsonValue("junk"));
    list.append(QJsonObject{{"title", "no id"}});
    QJsonObject data{{listKey, list}};
    if (!total.isEmpty())
        data.insert("total", total.toDouble());
    const QString answer = QString::fromUtf8(QJsonDocument(QJsonObject{{"status", "SUCCESS"}, {"data", data}}).toJson());
    int rows = -1;
    const auto t = table(tableName);
    const int res = tableName == "noteshared" ? mapSharedToMe(answer, t, &rows)
                  : tableName == "myshare" ? mapMyShares(answer, t, &rows) : mapTrash(answer, t, &rows);
    QCOMPARE(res, expected);
    QCOMPARE(rows, elements);
    QCOMPARE(t->recordsCount(), elements);
    QCOMPARE(mapTrash(R"({"status":"failed"})", t, &rows), -1);
    QCOMPARE(rows, 0);
}

void tst_KXNoteRecords::searchHitsAreMarked()
{
    auto notes = table("notes");
    int rows = 0;
    int total = 0;
    QCOMPARE(mapSearch(QString::fromUtf8(KXTestSupport::readFixture("search.json")), notes, &rows, 0, &total), 0);
    QCOMPARE(total, 31);
    QCOMPARE(rows, 2);
    const auto hit = notes->getFirstRecord("id", "D7");
    QVERIFY(hit);
    QCOMPARE(hit->stringValue("name"), QString("The meet and meet"));
    QCOMPARE(hit->stringValue("reserved1"), QString("1"));
    QCOMPARE(hit->stringValue("parent"), QString("F3"));
    QCOMPARE(hit->intValue("type"), 2);
    QCOMPARE(notes->getFirstRecord("id", "D1")->stringValue("name"), QString("Meeting notes"));
}

void tst_KXNoteRecords::searchHitKeepsPlaceAndExtras_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("name");
    QTest::newRow("escaped around the marks") << "a &lt; <em>b &amp; c</em>" << "a < b & c";
    QTest::newRow("quotes") << "<em>it&#39;s</em> &quot;x&quot;" << "it's \"x\"";
    QTest::newRow("an entity that is text") << "&amp;lt;<em>b</em>" << "&lt;b";
    QTest::newRow("no marks") << "Plain" << "Plain";
}

void tst_KXNoteRecords::searchHitKeepsPlaceAndExtras()
{
    QFETCH(QString, title);
    QFETCH(QString, name);
    auto notes = table("notes");
    const QJsonObject hit{{"id", "D9"}, {"document_id", "D9"}, {"folder_id", "F1"}, {"title", title},
                          {"path", "Projects / Web"}, {"snippet", "x <em>b</em> &amp; y"}};
    const QString answer = QString::fromUtf8(QJsonDocument(QJsonObject{
        {"status", "SUCCESS"}, {"data", QJsonObject{{"pages", QJsonArray{hit}}, {"total", 250}}}}).toJson());
    int rows = 0;
    int total = 0;
    QCOMPARE(mapSearch(answer, notes, &rows, 200, &total), 0);
    QCOMPARE(total, 250);
    QCOMPARE(rows, 1);
    const auto record = notes->getFirstRecord("id", "D9");
    QVERIFY(record);
    QCOMPARE(record->stringValue("name"), name);
    // The place sorts as text: page three's first hit after page two's last.
    QCOMPARE(record->stringValue(KXNoteSearchHit::RankField), KXNoteSearchHit::rankText(200));
    QVERIFY(KXNoteSearchHit::rankText(199) < KXNoteSearchHit::rankText(200));
    QVERIFY(KXNoteSearchHit::rankText(9) < KXNoteSearchHit::rankText(10));
    const KXNoteSearchHit extras = KXNoteSearchHit::fromRecord(*record);
    QCOMPARE(extras.title, title);
    QCOMPARE(extras.path, QStringLiteral("Projects / Web"));
    const QList<KXNoteSearchHit::Segment> segments = KXNoteSearchHit::segments(extras.snippet);
    QCOMPARE(segments.size(), 3);
    QCOMPARE(segments[1].text, QStringLiteral("b"));
    QVERIFY(segments[1].match && !segments[0].match && !segments[2].match);
    QCOMPARE(segments[2].text, QStringLiteral(" & y"));
}

void tst_KXNoteRecords::folderChildrenAreNotStored()
{
    QList<std::shared_ptr<IKXRecord>> records;
    QCOMPARE(mapFolderChildren(QString::fromUtf8(KXTestSupport::readFixture("folder_children.json")), table("notes"), records), 0);
    QCOMPARE(records.size(), 2);
    QCOMPARE(records[0]->stringValue("id"), QString("F11"));
    QCOMPARE(records[1]->stringValue("name"), QString("Archive"));
    QCOMPARE(records[1]->intValue("type"), 1);
    QCOMPARE(table("notes")->recordsCount(), 0);
    QCOMPARE(mapFolderChildren(R"({"status":"SUCCESS","data":{}})", table("notes"), records), 0);
    QCOMPARE(records.size(), 0);
}

void tst_KXNoteRecords::usersMetAreCollected()
{
    QVERIFY(!findUser("u2"));
    QCOMPARE(mapSharedToMe(QString::fromUtf8(KXTestSupport::readFixture("shares.json")), table("noteshared")), 45);
    QCOMPARE(findUser("u2")->stringValue("name"), QString("Bob"));
    QCOMPARE(findUser("u3")->stringValue("name"), QString("Carol"));
    mapObject(NotePage, objectAt("note_page.json", ""), table("page"));
    QCOMPARE(findUser("u1")->stringValue("name"), QString("Alice"));
    QVERIFY(!findUser(""));
    QVERIFY(!findUser("nobody"));
}

void tst_KXNoteRecords::shareSummaryKeepsRecipients_data()
{
    QTest::addColumn<QByteArray>("summary");
    QTest::addColumn<QString>("names");
    QTest::addColumn<QString>("count");
    QTest::newRow("names and count") << QByteArray(R"({"id":"P1","recipients":["Bob","Carol"],"recipientCount":2})")
                                     << "Bob, Carol" << "2";
    QTest::newRow("a count without names") << QByteArray(R"({"id":"P1","recipientCount":3})") << "" << "3";
    QTest::newRow("a service that sends neither") << QByteArray(R"({"id":"P1","unreadCount":1})") << "" << "";
    QTest::newRow("a name with the separator in it") << QByteArray(R"({"id":"P1","recipients":["Smith, J."],"recipientCount":1})")
                                                     << "Smith, J." << "1";
}

void tst_KXNoteRecords::shareSummaryKeepsRecipients()
{
    QFETCH(QByteArray, summary);
    QFETCH(QString, names);
    QFETCH(QString, count);
    const QString answer = QStringLiteral(R"({"status":"SUCCESS","errCode":0,"data":{"pages":[%1],"total":1}})")
                               .arg(QString::fromUtf8(summary));
    QCOMPARE(mapMyShares(answer, table("myshare")), 1);
    const auto row = table("myshare")->getFirstRecord("id", "P1");
    QVERIFY(row);
    QCOMPARE(row->stringValue("reserved1"), names);
    QCOMPARE(row->stringValue("reserved2"), count);
}

void tst_KXNoteRecords::convertTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("dateOnly");
    QTest::addColumn<QString>("expected");
    QTest::newRow("utc with ms") << "2020-12-14T00:26:11.000Z" << false << "2020-12-14 03:26";
    QTest::newRow("utc without ms") << "2020-12-14T00:26:11" << false << "2020-12-14 03:26";
    QTest::newRow("date only form") << "2020-12-14T22:26:11.000Z" << true << "2020-12-15";
    QTest::newRow("+0800 same instant") << "2020-12-14T08:26:11+0800" << false << "2020-12-14 03:26";
    QTest::newRow("+0530 reads hours only") << "2020-12-14T05:26:11+0530" << false << "2020-12-14 03:26";
    QTest::newRow("-0500 keeps its sign") << "2020-12-13T19:26:11-0500" << false << "2020-12-14 03:26";
    QTest::newRow("+08:00") << "2020-12-14T08:26:11+08:00" << false << "2020-12-14 03:26";
    QTest::newRow("ms and offset") << "2020-12-14T08:26:11.123+0800" << false << "2020-12-14 03:26";
    QTest::newRow("date without time") << "2020-12-14" << false << "";
    QTest::newRow("garbage") << "yesterday at noon" << false << "";
    QTest::newRow("bad offset") << "2020-12-14T08:26:11+08xx" << false << "";
    QTest::newRow("offset out of range") << "2020-12-14T08:26:11+9900" << false << "";
    QTest::newRow("bad month") << "2020-13-14T00:26:11.000Z" << false << "";
    QTest::newRow("no such day") << "2021-02-29T10:00:00.000Z" << false << "";
    QTest::newRow("no such hour") << "2020-12-14T24:00:00" << false << "";
    QTest::newRow("empty") << "" << false << "";
}

void tst_KXNoteRecords::convertTime()
{
    QFETCH(QString, text);
    QFETCH(bool, dateOnly);
    QFETCH(QString, expected);
    QCOMPARE(KXNoteRecords::convertTime(text, dateOnly), expected);
}

// Listings convert runs of equal times: one conversion never leaks into the next.
void tst_KXNoteRecords::convertTimeAfterAnother_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("beforeDateOnly");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("dateOnly");
    QTest::addColumn<QString>("expected");
    QTest::newRow("same time, date only") << "2020-12-14T22:26:11.000Z" << false << "2020-12-14T22:26:11.000Z" << true << "2020-12-15";
    QTest::newRow("same time, with minutes") << "2020-12-14T22:26:11.000Z" << true << "2020-12-14T22:26:11.000Z" << false << "2020-12-15 01:26";
    QTest::newRow("other milliseconds") << "2020-12-14T00:26:59.000Z" << false << "2020-12-14T00:26:59.999Z" << false << "2020-12-14 03:26";
    QTest::newRow("next minute") << "2020-12-14T00:26:59.999Z" << false << "2020-12-14T00:27:00.000Z" << false << "2020-12-14 03:27";
    QTest::newRow("same digits, other offset") << "2020-12-14T08:26:11.000Z" << false << "2020-12-14T08:26:11+0800" << false << "2020-12-14 03:26";
    QTest::newRow("same digits, bad end") << "2020-12-14T00:26:11.000Z" << false << "2020-12-14T00:26:11.000X" << false << "";
    QTest::newRow("after broken milliseconds") << "2020-12-14T00:26:11.5x0Z" << false << "2020-12-14T00:26:11.530Z" << false << "2020-12-14 03:26";
    QTest::newRow("broken milliseconds after a time") << "2020-12-14T00:26:11.530Z" << false << "2020-12-14T00:26:11.5x0Z" << false << "";
    QTest::newRow("valid after invalid") << "2020-13-14T00:26:11.000Z" << false << "2020-12-14T00:26:11.000Z" << false << "2020-12-14 03:26";
    QTest::newRow("blanks around") << "2020-12-14T00:26:11.000Z" << false << " 2020-12-14T00:26:11.000Z " << false << "2020-12-14 03:26";
}

void tst_KXNoteRecords::convertTimeAfterAnother()
{
    QFETCH(QString, before);
    QFETCH(bool, beforeDateOnly);
    QFETCH(QString, text);
    QFETCH(bool, dateOnly);
    QFETCH(QString, expected);
    KXNoteRecords::convertTime(before, beforeDateOnly);
    QCOMPARE(KXNoteRecords::convertTime(text, dateOnly), expected);
}

void tst_KXNoteRecords::convertTimeAcrossSummerTime()
{
    // +3, and +4 from the last Sunday of March 02:00 to the last Sunday of October 03:00.
    qputenv("TZ", "KXT-3KXS,M3.5.0/2,M10.5.0/3");
    tzset();
    QCOMPARE(KXNoteRecords::convertTime("2021-03-27T22:59:59.000Z", false), QString("2021-03-28 01:59"));
    QCOMPARE(KXNoteRecords::convertTime("2021-03-27T23:00:00.000Z", false), QString("2021-03-28 03:00"));
    QCOMPARE(KXNoteRecords::convertTime("2021-10-30T22:59:00.000Z", false), QString("2021-10-31 02:59"));
    QCOMPARE(KXNoteRecords::convertTime("2021-10-30T23:00:00.000Z", false), QString("2021-10-31 02:00"));
    qputenv("TZ", "KXT-3");
    tzset();
}

QTEST_GUILESS_MAIN(tst_KXNoteRecords)
#include "tst_kxnoterecords.moc"
