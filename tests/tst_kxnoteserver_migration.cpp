// A database written by the first released schema opens with this program and keeps
// everything (upgraded to the current version on the way); a database of a newer
// schema than the program knows is refused and left as it is. Runs on SQLite and, in
// the *_postgresql set, on PostgreSQL.
#include "tests/support/kxlocalnoteservice.h"
#include "tests/support/kxtesthttpclient.h"
#include "tests/support/kxteststorage.h"

#include "server/kxnoteservicedb.h"
#include "server/kxsqlconnection.h"

#include <QJsonArray>
#include <QtTest>

#include <memory>

// Writes SQL straight into the storage of a local service, starts the program on it and checks
// what comes back. Two tests lay down the tables and rows of firstSchema themselves; the third
// lets the service make a current database and then raises its version number. The storage is
// written only while the service is not running: after prepare() or stop(), and before restart().
// What users would see is read over HTTP, while storedVersion() looks at the version in the file
// or database without asking the service. The class has no fields, so the tests share no state but
// the constant statements.
class TstKXNoteServerMigration : public QObject
{
    Q_OBJECT

private slots:
    void firstSchemaOpensWithItsData();
    void newerSchemaIsRefused();
    void previewsOfAnEarlierProgramWrittenAgain();
};

namespace {

// The first schema as programs of version 1 made it, with a little data of alice and bob.
const char* const firstSchema[] = {
    "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE users(id TEXT PRIMARY KEY, account TEXT NOT NULL UNIQUE, name TEXT NOT NULL,"
    " avatar_url TEXT NOT NULL DEFAULT '', org_name TEXT NOT NULL DEFAULT '',"
    " root_folder_id TEXT NOT NULL, created_at INTEGER NOT NULL)",
    "CREATE TABLE tokens(hash TEXT PRIMARY KEY,"
    " user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
    " expires_at INTEGER NOT NULL, created_at INTEGER NOT NULL)",
    "CREATE INDEX tokens_user ON tokens(user_id)",
    "CREATE TABLE folders(id TEXT PRIMARY KEY, owner_id TEXT NOT NULL REFERENCES users(id),"
    " parent_id TEXT, name TEXT NOT NULL, is_root INTEGER NOT NULL DEFAULT 0,"
    " trashed INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL)",
    "CREATE INDEX folders_parent ON folders(parent_id, trashed)",
    "CREATE UNIQUE INDEX folders_name ON folders(parent_id, name) WHERE trashed = 0",
    "CREATE TABLE pages(id TEXT PRIMARY KEY, owner_id TEXT NOT NULL, title TEXT NOT NULL DEFAULT '',"
    " body TEXT NOT NULL DEFAULT '', plain_text TEXT NOT NULL DEFAULT '',"
    " preview_text TEXT NOT NULL DEFAULT '',"
    " version INTEGER NOT NULL DEFAULT 1, updated_by TEXT NOT NULL,"
    " created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL)",
    "CREATE TABLE documents(id TEXT PRIMARY KEY, owner_id TEXT NOT NULL, folder_id TEXT NOT NULL,"
    " page_id TEXT NOT NULL UNIQUE REFERENCES pages(id), trashed INTEGER NOT NULL DEFAULT 0,"
    " created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL)",
    "CREATE INDEX documents_folder ON documents(folder_id, trashed)",
    "CREATE INDEX documents_owner ON documents(owner_id, trashed)",
    "CREATE TABLE shares(id TEXT PRIMARY KEY,"
    " page_id TEXT NOT NULL REFERENCES pages(id) ON DELETE CASCADE, owner_id TEXT NOT NULL,"
    " user_id TEXT NOT NULL, permission INTEGER NOT NULL, read_amount INTEGER NOT NULL DEFAULT 0,"
    " created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, UNIQUE(page_id, user_id))",
    "CREATE INDEX shares_user ON shares(user_id, created_at)",
    "CREATE INDEX shares_owner ON shares(owner_id, created_at)",
    "CREATE TABLE trash(id INTEGER PRIMARY KEY AUTOINCREMENT, owner_id TEXT NOT NULL,"
    " origin_id TEXT NOT NULL, origin_type INTEGER NOT NULL, title TEXT NOT NULL,"
    " parent_id TEXT NOT NULL, path_ids TEXT NOT NULL, path_names TEXT NOT NULL,"
    " created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL)",
    "CREATE INDEX trash_owner ON trash(owner_id, created_at)",
    "INSERT INTO users VALUES('u-alice', 'alice', 'Alice', '', 'kxNote local', 'f-alice', 1700000000000)",
    "INSERT INTO users VALUES('u-bob', 'bob', 'Bob', '', 'kxNote local', 'f-bob', 1700000000000)",
    "INSERT INTO folders VALUES('f-alice', 'u-alice', NULL, 'My Notes', 1, 0, 1700000000000, 1700000000000)",
    "INSERT INTO folders VALUES('f-bob', 'u-bob', NULL, 'My Notes', 1, 0, 1700000000000, 1700000000000)",
    "INSERT INTO folders VALUES('f-old', 'u-alice', 'f-alice', 'Old folder', 0, 0, 1700000000000, 1700000000001)",
    "INSERT INTO pages VALUES('p-kept', 'u-alice', 'Kept note', '<p>kept body</p>', 'kept body', 'kept body', 3,"
    " 'u-alice', 1700000000000, 1700000000002)",
    "INSERT INTO documents VALUES('d-kept', 'u-alice', 'f-old', 'p-kept', 0, 1700000000000, 1700000000000)",
    "INSERT INTO pages VALUES('p-gone', 'u-alice', 'Binned note', '', '', '', 1, 'u-alice', 1700000000000,"
    " 1700000000000)",
    "INSERT INTO documents VALUES('d-gone', 'u-alice', 'f-alice', 'p-gone', 1, 1700000000000, 1700000000000)",
    "INSERT INTO trash(owner_id, origin_id, origin_type, title, parent_id, path_ids, path_names, created_at,"
    " updated_at) VALUES('u-alice', 'd-gone', 2, 'Binned note', 'f-alice', 'f-alice', 'My Notes', 1700000000003,"
    " 1700000000003)",
    "INSERT INTO shares VALUES('s-1', 'p-kept', 'u-alice', 'u-bob', 0, 0, 1700000000004, 1700000000004)",
    // Two shares to alice made in one millisecond, s-2 first.
    "INSERT INTO pages VALUES('p-bob1', 'u-bob', 'Shared first', '', '', '', 1, 'u-bob', 1700000000000, 1700000000000)",
    "INSERT INTO documents VALUES('d-bob1', 'u-bob', 'f-bob', 'p-bob1', 0, 1700000000000, 1700000000000)",
    "INSERT INTO pages VALUES('p-bob2', 'u-bob', 'Shared second', '', '', '', 1, 'u-bob', 1700000000000, 1700000000000)",
    "INSERT INTO documents VALUES('d-bob2', 'u-bob', 'f-bob', 'p-bob2', 0, 1700000000000, 1700000000000)",
    "INSERT INTO shares VALUES('s-2', 'p-bob1', 'u-bob', 'u-alice', 0, 0, 1700000000005, 1700000000005)",
    "INSERT INTO shares VALUES('s-3', 'p-bob2', 'u-bob', 'u-alice', 0, 0, 1700000000005, 1700000000005)",
    "INSERT INTO meta VALUES('seed.demo', '1')",
    "PRAGMA user_version = 1",
};

// Opens a connection of its own, apart from the service's, so the version can be read whether the
// service runs, is stopped or has refused to start. The connection ends with the function, when
// the unique_ptr goes out of scope.
int storedVersion(const QString& sLocation)
{
    // create() and open() get the same location: the first returns the connection object, the
    // second connects it.
    const std::string sWhere = sLocation.toStdString();
    std::unique_ptr<KXSqlConnection> connection = KXSqlConnection::create(sWhere);
    std::string sFailure;
    // A failed open gives -1, which equals none of the versions the tests expect, so the caller's
    // QCOMPARE fails instead of passing by chance. The text in sFailure is dropped; a -1 in the
    // test output means the open failed, not that -1 was stored.
    return connection->open(sWhere, sFailure) ? connection->userVersion() : -1;
}

} // namespace

// Goes from an old file to daily use in one run: lay down version 1, start the program on it, read
// the old rows through the HTTP routes, then change them. The reads come first because the later
// steps alter what they check: the restore empties the bin entry's place and fills f-alice, and
// the save replaces the body and version of p-kept.
void TstKXNoteServerMigration::firstSchemaOpensWithItsData()
{
    KXLocalNoteService service;
    // Started with --seed demo: the seed the old program recorded must not run again.
    QVERIFY2(service.prepare("demo"), qPrintable(service.lastError()));
    QString sError;
    // The array is copied into a vector because run() takes a list of statements. Their order
    // matters: tables come before the rows in them, users before the folders that refer to them,
    // and pages before the documents and shares that do.
    QVERIFY2(KXTestStorage::run(service.storageLocation(), std::vector<const char*>(std::begin(firstSchema), std::end(firstSchema)),
                          sError),
             qPrintable(sError));
    // Shows that the script left version 1 behind. Without this check a database that was already
    // current would pass the comparison after the restart, and no upgrade would have been tested.
    QCOMPARE(storedVersion(service.storageLocation()), 1);

    QVERIFY2(service.restart(), qPrintable(service.lastError()));
    // Read while the service runs, so the upgrade has to be finished and stored by the time
    // restart() returns.
    QCOMPARE(storedVersion(service.storageLocation()), int(KXNoteServiceDb::SchemaVersion));
    // The accounts are found again, not made anew.
    const QJsonObject alice = service.login("alice");
    QCOMPARE(alice.value("app_folder_id").toString(), QStringLiteral("f-alice"));
    KXTestHttpClient http(service.baseUrl(), alice.value("token").toString());
    const QJsonObject root = http.get("documents?folder=f-alice").data();
    // f-old is the one folder whose parent is f-alice. The root's own parent is NULL, so it must
    // not turn up in its own listing.
    QCOMPARE(root.value("folders").toArray().size(), 1);
    QCOMPARE(root.value("folders").toArray().first().toObject().value("name").toString(), QStringLiteral("Old folder"));
    // d-gone lies in f-alice too, but with trashed = 1, so the listing has to leave it out. The
    // same listing holds one note after the restore further down.
    QVERIFY(root.value("documents").toArray().isEmpty());
    const QJsonObject old = http.get("documents?folder=f-old").data();
    QCOMPARE(old.value("documents").toArray().first().toObject().value("title").toString(), QStringLiteral("Kept note"));
    const QJsonObject page = http.get("page-api/p-kept").data();
    QCOMPARE(page.value("body").toString(), QStringLiteral("<p>kept body</p>"));
    // The row was written with version 3. The upgrade must not touch that number, since the save
    // at the end sends 3 as the version it is based on.
    QCOMPARE(page.value("version").toInt(), 3);
    QCOMPARE(http.get("trashes").data().value("trashes").toArray().first().toObject().value("title").toString(),
             QStringLiteral("Binned note"));
    KXTestHttpClient bob(service.baseUrl(), service.token("bob"));
    // This route lists what others shared with the asking user: bob gets s-1 alone, though he also
    // owns s-2 and s-3, which went to alice.
    const QJsonArray shares = bob.get("pages/shares").data().value("shares").toArray();
    QCOMPARE(shares.size(), 1);
    QCOMPARE(shares.first().toObject().value("read_amount").toInt(), 0);
    // Shares of one millisecond keep the order they were made in: the later first.
    QStringList sharedToAlice;
    // s-2 and s-3 carry the same created_at, 1700000000005, so the time cannot decide between
    // them. The order has to come from something the upgrade kept or derived from the old rows.
    for (const QJsonValue& share : http.get("pages/shares").data().value("shares").toArray())
        sharedToAlice << share.toObject().value("title").toString();
    QCOMPARE(sharedToAlice, QStringList({"Shared second", "Shared first"}));
    // It keeps working: a new folder, a restore from the old bin, a saved page.
    QCOMPARE(http.post("folders", "name=New&parent=f-alice").errCode(), 0);
    // The bin's id comes from an AUTOINCREMENT column and was not given in the INSERT, so it is
    // read from the listing and not assumed to be 1.
    const int nEntry = http.get("trashes").data().value("trashes").toArray().first().toObject().value("id").toInt();
    // The old trash row names f-alice as the parent, and that is where the note has to reappear.
    QCOMPARE(http.put("trashes/" + QString::number(nEntry) + "/restore", QByteArray()).errCode(), 0);
    // Notes of the old file are listed with their pages, a restored one and a new one too.
    QCOMPARE(http.post("documents", "folder_id=f-old&title=Added").errCode(), 0);
    // The folder made above is listed under "folders", so it does not count here: the one document
    // is the restored d-gone.
    const QJsonArray restored = http.get("documents?folder=f-alice").data().value("documents").toArray();
    QCOMPARE(restored.size(), 1);
    QCOMPARE(restored.first().toObject().value("page").toObject().value("title").toString(), QStringLiteral("Binned note"));
    // Two notes: d-kept from the old file and the one just added.
    QCOMPARE(http.get("documents?folder=f-old").data().value("documents").toArray().size(), 2);
    // A save names the version it started from. Here 3 matches the stored 3, so the save is taken
    // and the reply carries 3 + 1 = 4.
    QCOMPARE(http.putJson("page-api/p-kept", QJsonObject{{"title", "Kept note"}, {"body", "<p>new</p>"}, {"version", 3}})
                 .data().value("version").toInt(), 4);
    QVERIFY(service.stop());
}

// The service first makes its own database, so everything but the version number is as the program
// expects it. The refusal can then have no other cause than that number.
void TstKXNoteServerMigration::newerSchemaIsRefused()
{
    KXLocalNoteService service;
    QVERIFY2(service.start(), qPrintable(service.lastError()));
    // Stopped before the version is changed, so that the running program and the statement below
    // do not work on the same storage at once.
    QVERIFY(service.stop());
    // Taken from the program's own constant, so the test still asks for a version one too high
    // after the schema moves on.
    const int nNewer = KXNoteServiceDb::SchemaVersion + 1;
    // sSet owns the text; run() gets a bare pointer into it, so the string has to live until that
    // call is over.
    const std::string sSet = "PRAGMA user_version = " + std::to_string(nNewer);
    QString sError;
    QVERIFY2(KXTestStorage::run(service.storageLocation(), {sSet.c_str()}, sError), qPrintable(sError));
    QVERIFY(!service.restart());
    // The refused start must not have written its own, lower version over the newer one. With the
    // service down, the storage is asked directly.
    QCOMPARE(storedVersion(service.storageLocation()), nNewer);
}

// Earlier programs made a note's preview from its text alone, so a note of pictures
// showed none: at the next start every such preview is made again (images marked), from
// the first schema as from the current one, and a folder listing shows it.
void TstKXNoteServerMigration::previewsOfAnEarlierProgramWrittenAgain()
{
    KXLocalNoteService service;
    QVERIFY2(service.prepare(), qPrintable(service.lastError()));
    // A copy, so the picture note can be added here without changing what the other test loads.
    std::vector<const char*> statements(std::begin(firstSchema), std::end(firstSchema));
    // Inserted before the last statement, so that setting user_version stays the final step. The
    // page comes before its document, because documents.page_id refers to pages(id).
    statements.insert(statements.end() - 1, {
        "INSERT INTO pages VALUES('p-pic', 'u-alice', 'Picture', '<p><img src=\"../attachments/a1\"></p><p>seen</p>',"
        " 'seen', 'seen', 2, 'u-alice', 1700000000000, 1700000000005)",
        "INSERT INTO documents VALUES('d-pic', 'u-alice', 'f-alice', 'p-pic', 0, 1700000000000, 1700000000000)"});
    QString sError;
    QVERIFY2(KXTestStorage::run(service.storageLocation(), statements, sError), qPrintable(sError));
    QVERIFY2(service.restart(), qPrintable(service.lastError()));
    // U+FFFC, the object replacement character, marks the image. The body has a paragraph with an
    // image and one with "seen", so the stored preview "seen" has to become the mark, a space and
    // "seen".
    const QString sMarked = QString(QChar(0xfffc)) + QStringLiteral(" seen");
    // Builds its client and asks for a token on each call, because the service is restarted
    // between the two calls. f-alice should list d-pic alone, as d-gone is in the bin; with
    // another number of notes "?" comes back, which can never equal the expected preview.
    const auto shownPreview = [&service] {
        KXTestHttpClient http(service.baseUrl(), service.token("alice"));
        const QJsonArray notes = http.get("documents?folder=f-alice").data().value("documents").toArray();
        return notes.size() == 1 ? notes.first().toObject().value("preview").toString() : QStringLiteral("?");
    };
    QCOMPARE(shownPreview(), sMarked);
    // A file of the current schema whose previews an earlier program made: the same.
    QVERIFY(service.stop());
    // The first restart has already brought this database to the current schema, so no upgrade
    // step can explain a new preview this time. Putting back the bare text makes the next
    // comparison meaningful: it passes only if the restart made the preview again. The
    // preview_format row goes too, as a file from an earlier program would not have it.
    QVERIFY2(KXTestStorage::run(service.storageLocation(),
                          {"UPDATE pages SET preview_text = 'seen' WHERE id = 'p-pic'",
                           "DELETE FROM meta WHERE key = 'preview_format'"},
                          sError),
             qPrintable(sError));
    QVERIFY2(service.restart(), qPrintable(service.lastError()));
    QCOMPARE(shownPreview(), sMarked);
    // The note keeps its version: nobody's save is taken for a conflict.
    KXTestHttpClient http(service.baseUrl(), service.token("alice"));
    // Still the 2 from the INSERT, after two rewrites of the preview. Had a rewrite raised it to
    // 3, a client holding version 2 would have its next save compared with a version it never saw.
    QCOMPARE(http.get("page-api/p-pic").data().value("version").toInt(), 2);
    QVERIFY(service.stop());
}

// Supplies a main() with a QCoreApplication, so no display is needed. The .moc include has to
// follow because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TstKXNoteServerMigration)
#include "tst_kxnoteserver_migration.moc"
