/*
 * Feeds answers of the note service, read from fixtures or built in place, to the mapping
 * functions and checks the records they return and the rows they store. The tables belong to one
 * in-memory store opened in initTestCase(); init() empties four of them and the collected users
 * before each case. Mapping a listing, a search or a folder tree page returns 0 on success, while
 * the paged lists return the total instead. A folder tree page can be read straight from its text
 * or through the general JSON reader, and both ways must give the same records. Displayed times
 * depend on the process time zone, which is therefore set first.
 */
#include "store/kxnotedatabase.h"
#include "service/kxnoterecords.h"
#include "service/kxnoterequest.h"
#include "service/kxnotesearchhit.h"
#include "service/kxnotetreepagereader.h"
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
    void folderTreePageReadsAsJson_data();
    void folderTreePageReadsAsJson();
    void folderTreePageValues_data();
    void folderTreePageValues();
    void folderTreePageIsHandedOnWhileMapped();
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
    // Hands out the store's own table and not a copy, so rows appended through it stay there until
    // the table is cleared.
    static std::shared_ptr<KXTable> table(const QString& name) { return KXNoteDataBase::instance()->getTable(name); }
    static QStringList ids(std::shared_ptr<KXTable> table, const QString& field = QString(), const QString& value = QString());
};

void tst_KXNoteRecords::initTestCase()
{
    // A fixed zone three hours east of UTC, so local display times are known.
    qputenv("TZ", "KXT-3");
    // POSIX writes offsets as hours west of UTC, so "-3" means three hours ahead: 00:26 UTC shows
    // as 03:26. tzset() makes the C library read the changed variable.
    tzset();
    QVERIFY(KXNoteDataBase::instance()->initMemoryDB());
}

// Mapping collects users in state that outlives a test, so it is cleared along with the tables.
// Without that, usersMetAreCollected() could find "u2" left over from an earlier case.
void tst_KXNoteRecords::init()
{
    for (const char* name : {"notes", "noteshared", "myshare", "notetrash"})
        QVERIFY(table(name)->clear());
    clearUsers();
}

// Walks the fixture one step at a time: "data/folders/0" takes the member data, then the member
// folders, then element 0. A step that reads as a number is used as an array index, so an object
// member with a numeric name cannot be reached. An empty path gives the whole document, and a
// missing step ends in an empty object.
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

// An empty field name selects the whole table. The ids are sorted, so the comparisons say which
// rows exist and nothing about their order.
QStringList tst_KXNoteRecords::ids(std::shared_ptr<KXTable> t, const QString& field, const QString& value)
{
    QStringList out;
    const auto rows = field.isEmpty() ? t->getRecordList() : t->getRecordList(field, value);
    for (const auto& r : rows)
        out << r->stringValue("id");
    out.sort();
    return out;
}

// Pairs one object of a fixture with the fields its record must hold. Values are compared as text
// whatever type the record keeps, and the kind travels as an int because the enum is not
// registered as a column type.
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
    // The folder holding the note appears in both folder_id and parent. The parent is what folder
    // listings are looked up by, for notes and folders alike. An ordinary note has an empty
    // reserved1, which a search hit fills with "1".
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
    // The sharer is kept twice, as an id in share_by and as a display name in share.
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
    // A wrong path yields an empty object, and stopping here tells a broken fixture path from a
    // mapping error.
    QVERIFY(!object.isEmpty());
    const auto rec = mapObject(Kind(kind), object, table(tableName));
    QVERIFY(rec);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // Presence is checked apart from the value, because some expected values, such as a
        // folder's page_id, are empty and would otherwise look the same as a missing field.
        QVERIFY2(rec->hasField(it.key()), qPrintable(it.key()));
        QCOMPARE(rec->stringValue(it.key()), it.value().toString());
    }
    // The record stores: the store's table takes the row as mapped.
    if (tableName != "user") {
        QVERIFY(table(tableName)->appendRecord(rec));
        // Reads the row back through the store to show that the mapped record fits the table's
        // columns. The creation time stands in for the rest: it was converted on mapping and must
        // not change again on storing.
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

// Starts with three rows that each test one rule. "stale" is under F1 but not in the answer and
// must go, "D1" is in the full answer and must be updated without a duplicate, and "other" is
// under F2 and must survive a listing of F1.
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
    // The write counter is read once the rows already match the answer, so mapping it again must
    // leave the counter unchanged. This catches needless rewrites that would not show in the rows.
    const quint64 nWrites = notes->writeCount();
    QCOMPARE(mapFolderListing(answer, notes, "F1"), 0);
    QCOMPARE(notes->writeCount(), nWrites);
    if (!underF1.isEmpty()) {
        // Changes one stored field to show that rows are compared by content and not just by id:
        // D1 still exists, yet its name must return to the one in the answer.
        QVERIFY(notes->setFieldValue(notes->getFirstRecord("id", "D1"), "name", "edited here"));
        QCOMPARE(mapFolderListing(answer, notes, "F1"), 0);
        QCOMPARE(notes->getFirstRecord("id", "D1")->stringValue("name"), QString("Meeting notes"));
    }
    // A failed answer changes nothing.
    QCOMPARE(mapFolderListing(R"({"status":"failed","errCode":40004})", notes, "F2"), 40004);
    QCOMPARE(ids(notes, "parent", "F2"), QStringList{"other"});
}

// The total is a JSON number and need not be a usable count. 7.9 is cut to 7, -5 becomes 0, and
// 1e30 is held at INT_MAX because it does not fit an int. A missing total gives 0 and not the
// number of elements, as the three my-share rows show.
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
    // Two elements that cannot become rows: one is no object and the other has no id. Both must be
    // skipped without ending the mapping, so the first case sends 22 elements and stores 20.
    list.append(QJsonValue("junk"));
    list.append(QJsonObject{{"title", "no id"}});
    QJsonObject data{{listKey, list}};
    if (!total.isEmpty())
        data.insert("total", total.toDouble());
    const QString answer = QString::fromUtf8(QJsonDocument(QJsonObject{{"status", "SUCCESS"}, {"data", data}}).toJson());
    // Starts at -1, a count no mapping would report, to prove that the function sets it.
    int rows = -1;
    const auto t = table(tableName);
    const int res = tableName == "noteshared" ? mapSharedToMe(answer, t, &rows)
                  : tableName == "myshare" ? mapMyShares(answer, t, &rows) : mapTrash(answer, t, &rows);
    QCOMPARE(res, expected);
    QCOMPARE(rows, elements);
    QCOMPARE(t->recordsCount(), elements);
    // A failure without an error code gives -1, which cannot be mistaken for a total of 0. The row
    // count is reset as well, so a caller does not see the count of the previous page.
    QCOMPARE(mapTrash(R"({"status":"failed"})", t, &rows), -1);
    QCOMPARE(rows, 0);
}

// Unlike the paged lists, a search returns a status and hands the total back through a pointer: 31
// matches overall, of which this page holds 2. The stored name must have lost its highlight marks.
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

// The marks are removed and the entities are decoded once. "a &lt; <em>b &amp; c</em>" loses its
// marks and then reads "a < b & c". In the third case "&amp;lt;" must stop at "&lt;"; decoding
// again would wrongly turn it into "<".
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
    // The 200 is the place of this page's first hit in the whole result, and the single hit here
    // is stored under that very place.
    QCOMPARE(mapSearch(answer, notes, &rows, 200, &total), 0);
    QCOMPARE(total, 250);
    QCOMPARE(rows, 1);
    const auto record = notes->getFirstRecord("id", "D9");
    QVERIFY(record);
    QCOMPARE(record->stringValue("name"), name);
    // The place sorts as text: page three's first hit after page two's last.
    QCOMPARE(record->stringValue(KXNoteSearchHit::RankField), KXNoteSearchHit::rankText(200));
    // Ranks are compared as strings, where a plain "9" would sort after "10". The text form has to
    // keep numeric order when the number of digits grows.
    QVERIFY(KXNoteSearchHit::rankText(199) < KXNoteSearchHit::rankText(200));
    QVERIFY(KXNoteSearchHit::rankText(9) < KXNoteSearchHit::rankText(10));
    // The extras are rebuilt from the stored record. Their title still has the marks and entities
    // of the answer, unlike the record's name, so a view can highlight the match.
    const KXNoteSearchHit extras = KXNoteSearchHit::fromRecord(*record);
    QCOMPARE(extras.title, title);
    QCOMPARE(extras.path, QStringLiteral("Projects / Web"));
    // The snippet splits at its marks into "x ", "b" and " & y", with just the middle part flagged
    // as a match. Entities are decoded within the parts.
    const QList<KXNoteSearchHit::Segment> segments = KXNoteSearchHit::segments(extras.snippet);
    QCOMPARE(segments.size(), 3);
    QCOMPARE(segments[1].text, QStringLiteral("b"));
    QVERIFY(segments[1].match && !segments[0].match && !segments[2].match);
    QCOMPARE(segments[2].text, QStringLiteral(" & y"));
}

// The children are handed to the caller and the table is left empty, so opening a branch cannot
// disturb a listing stored under the same parent.
void tst_KXNoteRecords::folderChildrenAreNotStored()
{
    QList<std::shared_ptr<IKXRecord>> records;
    QCOMPARE(mapFolderChildren(QString::fromUtf8(KXTestSupport::readFixture("folder_children.json")), table("notes"), records), 0);
    QCOMPARE(records.size(), 2);
    QCOMPARE(records[0]->stringValue("id"), QString("F11"));
    QCOMPARE(records[1]->stringValue("name"), QString("Archive"));
    QCOMPARE(records[1]->intValue("type"), 1);
    QCOMPARE(table("notes")->recordsCount(), 0);
    // The list still holds the two records of the first call. An answer without folders is a
    // success, and it must empty the list instead of leaving the old children in it.
    QCOMPARE(mapFolderChildren(R"({"status":"SUCCESS","data":{}})", table("notes"), records), 0);
    QCOMPARE(records.size(), 0);
}

namespace {

// A folder as the service lists it, with extra members spliced in before the end.
QByteArray folderJson(const QByteArray& id, const QByteArray& name, const QByteArray& extra = QByteArray())
{
    // The name is inserted as raw JSON, so a caller brings its own quotes and can also pass a bare
    // number or broken text. Extra members must start with a comma. There is no "type" member, so
    // the type found in the records comes from the mapping.
    return R"({"id":")" + id + R"(","tenant_id":"t1","name":)" + name
         + R"(,"parent":"root","full_path":"root/)" + id + R"(","full_name":"My/x","is_root":0,"page_id":"",)"
         + R"("created_by":"u1","owner_id":"u1","status":0,"updated_at":"2024-05-06T07:08:09.123Z",)"
         + R"("created_at":"2024-05-06T07:08:09Z")" + extra + "}";
}

// The total is inserted as raw JSON too, which lets a case send it as text by passing its own
// quotes.
QByteArray treePage(const QByteArray& folders, const QByteArray& total = "2")
{
    return R"({"status":"SUCCESS","data":{"folders":[)" + folders + R"(],"total":)" + total + "}}";
}

} // namespace

void tst_KXNoteRecords::folderTreePageReadsAsJson_data()
{
    // Every page maps to what the general JSON reading of the same answer gives;
    // fast: whether the page is read straight from its text (else the JSON reader does).
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("fast");
    const QByteArray a = folderJson("A", R"("Alpha")");
    const QByteArray b = folderJson("B", R"("Beta")");
    QTest::newRow("plain") << treePage(a + "," + b) << true;
    QTest::newRow("empty list") << treePage("", "0") << true;
    // The total comes before the folders here, so the direct reader must not depend on member
    // order. Blanks, tabs and line ends may stand wherever JSON allows them.
    QTest::newRow("spaces everywhere")
        << QByteArray(" {\n \"status\" : \"SUCCESS\" ,\r\n\t\"data\" : { \"total\" : 1 , \"folders\" : [ " + a
                      + " ] } } \n")
        << true;
    QTest::newRow("non-ascii") << treePage(folderJson("C", "\"Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80\"")) << true;
    // In a raw string literal the backslashes reach the JSON reader untouched. The case covers the
    // short escapes, a surrogate pair that forms one character, and an escaped null character in
    // the middle of the name.
    QTest::newRow("escapes")
        << treePage(folderJson("D", R"("a\"b\\c\/d\n\t\b\f\r\u00e9\u65e5\ud83d\ude00 \u0000z")")) << true;
    QTest::newRow("url characters") << treePage(folderJson("E/?&#%", R"("/ ? & # %20")")) << true;
    // An empty name is a valid value and the folder stays, whereas a folder with an empty id is
    // dropped.
    QTest::newRow("empty values and no id")
        << treePage(folderJson("F", R"("")") + "," + folderJson("", R"("no id")")) << true;
    // Values of an unexpected type do not push the page to the general reader. The direct reader
    // has to convert or ignore them just as that one does, including nested objects and arrays it
    // must skip.
    QTest::newRow("wrong types")
        << treePage(R"({"id":"G","name":5,"is_root":"1","status":true,"parent":null,"full_path":{"x":[1,{}]},)"
                    R"("created_at":7,"tenant_id":[1,"2"],"owner_id":-12,"updated_at":"not a time","page_id":false})")
        << true;
    QTest::newRow("number as id") << treePage(R"({"id":42,"name":"n"},{"id":-0,"name":"z"})") << true;
    // Elements that are no objects are passed over. The closing {} is an object but has no id, so
    // folder A is the one record left.
    QTest::newRow("elements that are no objects") << treePage(R"(1,"x",null,[],)" + a + ",true,{}") << true;
    QTest::newRow("unknown members")
        << QByteArray(R"({"message":"ok","errCode":0,"status":"SUCCESS","extra":{"a":[1,2,{"b":null}]},)"
                      R"("data":{"more":"x","folders":[)" + folderJson("H", R"("h")", R"(,"color":"red","x":{"y":1})")
                      + "]}}")
        << true;
    QTest::newRow("no total") << QByteArray(R"({"status":"SUCCESS","data":{"folders":[)" + a + "]}}") << true;
    QTest::newRow("negative total") << treePage(a, "-4") << true;
    // From here on the direct reader gives up and the general reader takes the page. A number with
    // a fraction or an exponent is one reason, even in a member that is otherwise plain.
    QTest::newRow("fraction") << treePage(folderJson("I", R"("i")", R"(,"status":1.5)")) << false;
    QTest::newRow("exponent") << treePage(folderJson("J", R"("j")", R"(,"is_root":1e2)")) << false;
    QTest::newRow("number out of range") << treePage(folderJson("K", R"("k")", R"(,"x":1e400)")) << false;
    // These 17 digits exceed 2^53, beyond which a double no longer holds each whole number
    // exactly. The general reader decides what such an id becomes.
    QTest::newRow("long number") << treePage(R"({"id":12345678901234567,"name":"big"})") << false;
    QTest::newRow("total as text") << treePage(a, R"("5")") << false;
    // Which of two equal members counts is a choice of the general reader, so a page with a
    // repeated member is left to it.
    QTest::newRow("member twice") << treePage(R"({"id":"L","name":"first","name":"second"})") << false;
    QTest::newRow("escaped name") << treePage(R"({"id":"M","n\u0061me":"escaped"})") << false;
    QTest::newRow("lone surrogate") << treePage(folderJson("N", R"("\ud800x")")) << false;
    QTest::newRow("control character") << treePage(folderJson("O", "\"a\x01z\"")) << false;
    QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf") + treePage(a) << false;
    QTest::newRow("deep nesting") << treePage(folderJson("P", R"("p")", ",\"deep\":" + QByteArray(40, '[') + QByteArray(40, ']'))) << false;
    // The byte 0xC3 opens a two-byte sequence, and "(" cannot continue it. The next case is formed
    // like a three-byte sequence but encodes a surrogate, which UTF-8 does not allow.
    QTest::newRow("invalid utf-8") << treePage(folderJson("Q", "\"a\xc3(\"")) << false;
    QTest::newRow("surrogate in utf-8") << treePage(folderJson("R", "\"\xed\xa0\x80\"")) << false;
    QTest::newRow("garbage after") << treePage(a) + " x" << false;
    QTest::newRow("leading zero") << treePage(folderJson("S", R"("s")", R"(,"status":01)")) << false;
    // The first 60 bytes end inside the page, so the reader runs out of text before the object
    // closes.
    QTest::newRow("cut short") << treePage(a).left(60) << false;
    // The folder list is complete before the second status says "failed", so the page cannot be
    // settled until its end has been read.
    QTest::newRow("status twice")
        << QByteArray(R"({"status":"SUCCESS","data":{"folders":[]},"status":"failed"})") << false;
    QTest::newRow("failed") << QByteArray(R"({"status":"failed","errCode":401,"message":"token"})") << false;
    QTest::newRow("no data") << QByteArray(R"({"status":"SUCCESS"})") << false;
    QTest::newRow("folders not a list") << QByteArray(R"({"status":"SUCCESS","data":{"folders":{}}})") << false;
}

void tst_KXNoteRecords::folderTreePageReadsAsJson()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, fast);
    // Built once and shared by the data rows. The direct reader gets the column names as UTF-8
    // because it works on the bytes of the answer.
    static const QList<QByteArray> names = [] {
        QList<QByteArray> list;
        for (const QString& key : keys(Folder))
            list << key.toUtf8();
        return list;
    }();
    // Calling the reader on its own shows which way a page goes. mapFolderTree() below must give
    // equal results both ways, so its output would not reveal a page that fell back without need.
    KXNoteTreePageReader reader(answer, names);
    QCOMPARE(reader.read(), fast);

    // The general reading of the same answer.
    QJsonObject data;
    const int expectedRes = KXNoteRequest::parseEnvelope(QString::fromUtf8(answer), data);
    QList<std::shared_ptr<IKXRecord>> expected;
    // Repeats the selection rule in its simplest form to get the expected list: objects are
    // mapped, and those without an id are left out. An answer that was refused gives no data and
    // so an empty list.
    for (const QJsonValue& v : data.value("folders").toArray()) {
        const std::shared_ptr<IKXRecord> rec = v.isObject() ? mapObject(Folder, v.toObject(), table("notes")) : nullptr;
        if (rec && !rec->stringValue("id").isEmpty())
            expected << rec;
    }
    const double total = data.value("total").toDouble();

    QList<std::shared_ptr<IKXRecord>> records;
    int nTotal = -1;
    QCOMPARE(mapFolderTree(QString::fromUtf8(answer), table("notes"), records, nTotal), expectedRes);
    // A total counts if the answer succeeded and the number is positive. The page with "-4" must
    // therefore report 0, as must a page without a total.
    QCOMPARE(nTotal, expectedRes == 0 && total > 0 ? int(total) : 0);
    QCOMPARE(records.size(), expected.size());
    for (int i = 0; i < records.size(); ++i) {
        for (const QString& field : table("notes")->getTableSchema()) {
            const QVariant got = records[i]->value(field), want = expected[i]->value(field);
            // The types are compared too, since QVariant can call two values equal although they
            // are stored as different number types. The message names the field, the folder and
            // both types, because one data row covers many fields.
            QVERIFY2(got == want && got.userType() == want.userType(),
                     qPrintable(QStringLiteral("%1 of folder %2: %3 (%4), not %5 (%6)")
                                    .arg(field).arg(i).arg(got.toString(), got.typeName(), want.toString(),
                                                           want.typeName())));
        }
    }
    QCOMPARE(table("notes")->recordsCount(), 0);
}

// The expected names are written out by hand. The comparison with the general reader would miss an
// error that both readings share, and these cases would not.
void tst_KXNoteRecords::folderTreePageValues_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ascii") << QByteArray(R"("Alpha")") << QString("Alpha");
    QTest::newRow("utf-8") << QByteArray("\"Caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80\"")
                           << QString::fromUtf8("Caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80");
    QTest::newRow("escapes") << QByteArray(R"("q\"b\\s\/\n\t\u00e9\ud83d\ude00")")
                             << QString::fromUtf8("q\"b\\s/\n\t\xc3\xa9\xf0\x9f\x98\x80");
    QTest::newRow("url characters") << QByteArray(R"("/ ? & # %20")") << QString("/ ? & # %20");
    QTest::newRow("empty") << QByteArray(R"("")") << QString("");
    // A name sent without quotes is a number in the JSON but still reads as the text "-17".
    QTest::newRow("number") << QByteArray("-17") << QString("-17");
}

void tst_KXNoteRecords::folderTreePageValues()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, expected);
    QList<std::shared_ptr<IKXRecord>> records;
    int nTotal = 0;
    // The second folder shows that reading goes on at the right place after the name under test.
    // The slash in "X/1" must survive in the id and in the full path.
    const QByteArray answer = treePage(folderJson("X/1", name) + "," + folderJson("Y", R"("y")"), "7");
    QCOMPARE(mapFolderTree(QString::fromUtf8(answer), table("notes"), records, nTotal), 0);
    QCOMPARE(nTotal, 7);
    QCOMPARE(records.size(), 2);
    QCOMPARE(records[0]->stringValue("name"), expected);
    QCOMPARE(records[0]->stringValue("id"), QString("X/1"));
    QCOMPARE(records[0]->stringValue("parent"), QString("root"));
    QCOMPARE(records[0]->stringValue("full_path"), QString("root/X/1"));
    // Compares the variant itself, so the zero must be kept as a whole number and not as text or a
    // fraction.
    QCOMPARE(records[0]->value("is_root"), QVariant(qlonglong(0)));
    QCOMPARE(records[0]->intValue("type"), 1);
    // 07:08 UTC becomes 10:08 in the test's zone, and the seconds and milliseconds are dropped.
    QCOMPARE(records[0]->stringValue("updated_at"), QString("2024-05-06 10:08"));
    QCOMPARE(records[1]->stringValue("name"), QString("y"));
}

void tst_KXNoteRecords::folderTreePageIsHandedOnWhileMapped()
{
    // A long page is handed on in chunks, each folder once and in order, before the
    // mapping ends; a failed answer hands nothing on.
    QByteArray folders;
    const int nFolders = 1203;
    for (int i = 0; i < nFolders; ++i)
        folders += (i ? "," : "") + folderJson("F" + QByteArray::number(i), R"("n")");
    QStringList seen;
    int nCalls = 0;
    // The callback gets the list as filled so far and the index of the first new record. Since
    // nFirst must equal the number already seen, a chunk can neither skip a folder nor repeat one.
    // A failed QCOMPARE leaves just the lambda, but the test still counts as failed.
    const RecordsMapped onMapped = [&](const QList<std::shared_ptr<IKXRecord>>& mapped, int nFirst) {
        ++nCalls;
        QCOMPARE(nFirst, seen.size());
        for (int i = nFirst; i < mapped.size(); ++i)
            seen << mapped[i]->stringValue("id");
    };
    // Both ways of reading must hand records on in chunks. The deciding fraction sits in the last
    // folder, so in the second round the direct reader may get far before it gives up, and its
    // folders must still not be reported twice.
    for (const bool fast : {true, false}) {
        seen.clear();
        nCalls = 0;
        // A fraction in the last folder leaves the page to the general reader.
        const QByteArray answer = treePage(folders + "," + folderJson("last", R"("l")", fast ? "" : R"(,"x":0.5)"));
        QList<std::shared_ptr<IKXRecord>> records;
        int nTotal = 0;
        QCOMPARE(mapFolderTree(QString::fromUtf8(answer), table("notes"), records, nTotal, onMapped), 0);
        QCOMPARE(records.size(), nFolders + 1);
        QCOMPARE(seen.size(), nFolders + 1);
        // A single call would mean that the page was handed over at the end instead of while it
        // was being mapped.
        QVERIFY(nCalls > 1);
        for (int i = 0; i < records.size(); ++i)
            QCOMPARE(seen[i], records[i]->stringValue("id"));
    }
    seen.clear();
    QList<std::shared_ptr<IKXRecord>> records;
    int nTotal = 0;
    // This failed answer does contain a folder, so it is the status that keeps the callback from
    // being called and not an empty list.
    const QByteArray failed = R"({"status":"failed","errCode":401,"data":{"folders":[)" + folderJson("x", "\"x\"") + "]}}";
    QCOMPARE(mapFolderTree(QString::fromUtf8(failed), table("notes"), records, nTotal, onMapped), 401);
    QVERIFY(seen.isEmpty());
    QVERIFY(records.isEmpty());
}

// Users are gathered as a side effect of mapping, so listing shares is enough to make the people
// in them known by name. The first check relies on init() having cleared them.
void tst_KXNoteRecords::usersMetAreCollected()
{
    QVERIFY(!findUser("u2"));
    QCOMPARE(mapSharedToMe(QString::fromUtf8(KXTestSupport::readFixture("shares.json")), table("noteshared")), 45);
    QCOMPARE(findUser("u2")->stringValue("name"), QString("Bob"));
    QCOMPARE(findUser("u3")->stringValue("name"), QString("Carol"));
    // The returned record is not needed. Mapping one page object collects its user without storing
    // anything in the table.
    mapObject(NotePage, objectAt("note_page.json", ""), table("page"));
    QCOMPARE(findUser("u1")->stringValue("name"), QString("Alice"));
    QVERIFY(!findUser(""));
    QVERIFY(!findUser("nobody"));
}

// The names are joined with ", " into reserved1 and the count goes to reserved2. Neither follows
// from the other: three recipients may come without names, and when the service sends no count the
// field stays empty instead of reading "0".
void tst_KXNoteRecords::shareSummaryKeepsRecipients_data()
{
    QTest::addColumn<QByteArray>("summary");
    QTest::addColumn<QString>("names");
    QTest::addColumn<QString>("count");
    QTest::newRow("names and count") << QByteArray(R"({"id":"P1","recipients":["Bob","Carol"],"recipientCount":2})")
                                     << "Bob, Carol" << "2";
    QTest::newRow("a count without names") << QByteArray(R"({"id":"P1","recipientCount":3})") << "" << "3";
    QTest::newRow("a service that sends neither") << QByteArray(R"({"id":"P1","unreadCount":1})") << "" << "";
    // One name contains the separator itself, so splitting the stored text would find two people.
    // The separate count still says 1.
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
    // Returns the total of the answer, which is 1 in these cases.
    QCOMPARE(mapMyShares(answer, table("myshare")), 1);
    const auto row = table("myshare")->getFirstRecord("id", "P1");
    QVERIFY(row);
    QCOMPARE(row->stringValue("reserved1"), names);
    QCOMPARE(row->stringValue("reserved2"), count);
}

// Results are local times in the test's zone, and a text that cannot be converted gives an empty
// string. The date-only case crosses midnight: 22:26 UTC is 01:26 on the next day, hence the 15th.
void tst_KXNoteRecords::convertTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("dateOnly");
    QTest::addColumn<QString>("expected");
    QTest::newRow("utc with ms") << "2020-12-14T00:26:11.000Z" << false << "2020-12-14 03:26";
    QTest::newRow("utc without ms") << "2020-12-14T00:26:11" << false << "2020-12-14 03:26";
    QTest::newRow("date only form") << "2020-12-14T22:26:11.000Z" << true << "2020-12-15";
    // The offset is taken off to reach UTC and the zone's three hours are added: 08:26 - 8 =
    // 00:26, then + 3 = 03:26.
    QTest::newRow("+0800 same instant") << "2020-12-14T08:26:11+0800" << false << "2020-12-14 03:26";
    // The half hour of the offset is ignored: 05:26 - 5 = 00:26 UTC, shown as 03:26. Counting it
    // would give 02:56.
    QTest::newRow("+0530 reads hours only") << "2020-12-14T05:26:11+0530" << false << "2020-12-14 03:26";
    // A negative offset is added to reach UTC: 19:26 + 5 = 00:26 on the following day. Losing the
    // sign would move the result by ten hours.
    QTest::newRow("-0500 keeps its sign") << "2020-12-13T19:26:11-0500" << false << "2020-12-14 03:26";
    QTest::newRow("+08:00") << "2020-12-14T08:26:11+08:00" << false << "2020-12-14 03:26";
    QTest::newRow("ms and offset") << "2020-12-14T08:26:11.123+0800" << false << "2020-12-14 03:26";
    QTest::newRow("date without time") << "2020-12-14" << false << "";
    QTest::newRow("garbage") << "yesterday at noon" << false << "";
    QTest::newRow("bad offset") << "2020-12-14T08:26:11+08xx" << false << "";
    QTest::newRow("offset out of range") << "2020-12-14T08:26:11+9900" << false << "";
    QTest::newRow("bad month") << "2020-13-14T00:26:11.000Z" << false << "";
    // 2021 is not a leap year, so the day is refused and not carried over to the first of March.
    // The hour 24 is refused in the same way.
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
    // Each row pairs two texts that are easy to confuse if a result is reused: the same time in
    // another output form, the same digits with a different ending, or a valid text next to a
    // broken one.
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("beforeDateOnly");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("dateOnly");
    QTest::addColumn<QString>("expected");
    QTest::newRow("same time, date only") << "2020-12-14T22:26:11.000Z" << false << "2020-12-14T22:26:11.000Z" << true << "2020-12-15";
    QTest::newRow("same time, with minutes") << "2020-12-14T22:26:11.000Z" << true << "2020-12-14T22:26:11.000Z" << false << "2020-12-15 01:26";
    QTest::newRow("other milliseconds") << "2020-12-14T00:26:59.000Z" << false << "2020-12-14T00:26:59.999Z" << false << "2020-12-14 03:26";
    // The two texts are one millisecond apart but lie on either side of a minute, so the displayed
    // time must move from 03:26 to 03:27.
    QTest::newRow("next minute") << "2020-12-14T00:26:59.999Z" << false << "2020-12-14T00:27:00.000Z" << false << "2020-12-14 03:27";
    // The date and the clock digits are identical and just the zone differs. Reusing the first
    // result would show 11:26 instead of 03:26.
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
    // The first result is ignored on purpose; the call matters for whatever it leaves behind for
    // the next one.
    KXNoteRecords::convertTime(before, beforeDateOnly);
    QCOMPARE(KXNoteRecords::convertTime(text, dateOnly), expected);
}

// In spring the clock jumps: 22:59:59 UTC is 01:59 at +3, and one second later it is 03:00 at +4.
// In autumn 22:59 UTC is 02:59 at +4, and a minute later it is 02:00 at +3. The offset must
// therefore be found for each instant and not once for the process or the day.
void tst_KXNoteRecords::convertTimeAcrossSummerTime()
{
    // +3, and +4 from the last Sunday of March 02:00 to the last Sunday of October 03:00.
    qputenv("TZ", "KXT-3KXS,M3.5.0/2,M10.5.0/3");
    tzset();
    QCOMPARE(KXNoteRecords::convertTime("2021-03-27T22:59:59.000Z", false), QString("2021-03-28 01:59"));
    QCOMPARE(KXNoteRecords::convertTime("2021-03-27T23:00:00.000Z", false), QString("2021-03-28 03:00"));
    QCOMPARE(KXNoteRecords::convertTime("2021-10-30T22:59:00.000Z", false), QString("2021-10-31 02:59"));
    QCOMPARE(KXNoteRecords::convertTime("2021-10-30T23:00:00.000Z", false), QString("2021-10-31 02:00"));
    // Puts the fixed zone back, since convertTimeAfterAnother() runs after this test and expects
    // times at +3.
    qputenv("TZ", "KXT-3");
    tzset();
}

// Nothing here needs widgets or pixmaps, so a core application object is enough and the test can
// run without a display.
QTEST_GUILESS_MAIN(tst_KXNoteRecords)
#include "tst_kxnoterecords.moc"
