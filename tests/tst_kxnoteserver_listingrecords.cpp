// A folder listing copies each note's record as the database keeps it: after every kind
// of change the listing must still show exactly what the notes' own rows say (which
// notes, their titles and previews, in the order of their last change), on both engines.
// On SQLite also: a write that bypassed a transaction, and records written by another
// format, never reach a listing.
#include "tests/support/kxlocalnoteservice.h"
#include "tests/support/kxtesthttpclient.h"

#include "server/kxsqlconnection.h"

#include <QJsonArray>
#include <QtTest>

#include <memory>

namespace {

// Applies one kind of change to a fresh note through the service's HTTP interface, then sets the
// folder's listing beside what the storage itself says. A data row carries one Change;
// compareListing() asks the service for the listing and fromRows() for the expected notes, read
// over a connection of the test's own. The last two tests use such a connection to write as well,
// and skip on PostgreSQL. All tests share one service, one account and two folders that keep
// filling up, so a check compares with the rows of the moment and not with fixed counts.
enum class Change { Created, PageSaved, Moved, Binned, Restored, Copied, BodyOnly };

// What a listing of the folder must show, read from the notes' and pages' rows.
struct Expected {
    QString id;
    // Taken from the page's row; the listing shows it twice, in the note and in its page, and both
    // are compared with this.
    QString title;
    QString preview;
};

} // namespace

// Lets a Change travel through a data column, which stores its values as QVariant. It has to stand
// at global scope, ahead of the first use in addColumn() and QFETCH.
Q_DECLARE_METATYPE(Change)

class TstKXNoteServerListingRecords : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void listingFollowsEveryChange_data();
    void listingFollowsEveryChange();
    void writeOutsideATransactionIsListed();
    void recordsOfAnotherFormatAreWrittenAgain();

private:
    QString createNote(const QString& sFolder, const QString& sTitle, QString* pPageId = nullptr);
    QString createFolder(const QString& sName);
    int binEntry(const QString& sTitle);
    QList<Expected> fromRows(const QString& sFolder);
    // A failed check in here returns from this helper only; the calling test carries on, already
    // marked as failed.
    void compareListing(const QString& sFolder);
    std::unique_ptr<KXSqlConnection> openStorage();

    KXLocalNoteService m_service;
    // Made in initTestCase(), since it needs the address of the running service and the token of
    // the login.
    std::unique_ptr<KXTestHttpClient> m_http;
    QString m_root, m_a, m_b;
    // Numbers the titles, so a note can be found in the bin by its title even after earlier rows
    // left theirs there.
    int m_serial = 0;
};

void TstKXNoteServerListingRecords::initTestCase()
{
    // Without the answer cache: every listing is written from the records (and the
    // write behind the service's back below would not reach a cached answer either).
    QVERIFY2(m_service.start(QString(), {QStringLiteral("--cache-bytes"), QStringLiteral("0")}),
             qPrintable(m_service.lastError()));
    const QJsonObject alice = m_service.login(QStringLiteral("alice"));
    m_root = alice.value(QStringLiteral("app_folder_id")).toString();
    QVERIFY(!m_root.isEmpty());
    m_http = std::make_unique<KXTestHttpClient>(m_service.baseUrl(), alice.value(QStringLiteral("token")).toString());
    m_a = createFolder(QStringLiteral("A"));
    m_b = createFolder(QStringLiteral("B"));
    QVERIFY(!m_a.isEmpty() && !m_b.isEmpty());
    // Some notes already there, so a change has neighbours to be ordered among.
    for (int i = 0; i < 3; ++i) {
        QVERIFY(!createNote(m_a, QStringLiteral("Neighbour A%1").arg(i)).isEmpty());
        QVERIFY(!createNote(m_b, QStringLiteral("Neighbour B%1").arg(i)).isEmpty());
    }
}

// Returns the note's id, or an empty string if the answer has none. The page has an id of its own:
// saving and copying go by the page's id, moving and deleting by the note's.
QString TstKXNoteServerListingRecords::createNote(const QString& sFolder, const QString& sTitle, QString* pPageId)
{
    const KXTestHttpReply reply = m_http->post(QStringLiteral("documents"),
                                               KXTestHttpClient::form({{"folder_id", sFolder}, {"title", sTitle}}));
    if (pPageId)
        *pPageId = reply.data().value(QStringLiteral("page_id")).toString();
    return reply.data().value(QStringLiteral("id")).toString();
}

QString TstKXNoteServerListingRecords::createFolder(const QString& sName)
{
    const KXTestHttpReply reply = m_http->post(QStringLiteral("folders"),
                                               KXTestHttpClient::form({{"name", sName}, {"parent", m_root}}));
    return reply.data().value(QStringLiteral("id")).toString();
}

// A bin entry is restored by its own id, not the note's, so it is looked up by title. The match is
// exact: "Changed note 6 neighbour" is not taken for "Changed note 6". Returns -1 if no entry has
// the title.
int TstKXNoteServerListingRecords::binEntry(const QString& sTitle)
{
    const QJsonArray entries = m_http->get(QStringLiteral("trashes")).data().value(QStringLiteral("trashes")).toArray();
    for (const QJsonValue& entry : entries) {
        if (entry.toObject().value(QStringLiteral("title")).toString() == sTitle)
            return entry.toObject().value(QStringLiteral("id")).toInt();
    }
    return -1;
}

// Opens a connection beside the service's own, to the same storage. Null means it could not be
// opened; the caller owns the connection, and closing it is a matter of letting it go out of
// scope.
std::unique_ptr<KXSqlConnection> TstKXNoteServerListingRecords::openStorage()
{
    const std::string sWhere = m_service.storageLocation().toStdString();
    std::unique_ptr<KXSqlConnection> connection = KXSqlConnection::create(sWhere);
    std::string sError;
    if (!connection->open(sWhere, sError))
        return nullptr;
    return connection;
}

QList<Expected> TstKXNoteServerListingRecords::fromRows(const QString& sFolder)
{
    QList<Expected> rows;
    std::unique_ptr<KXSqlConnection> connection = openStorage();
    if (!connection)
        return rows;
    // A note counts as changed when either of its rows was, so the later time decides: 100 in
    // documents and 250 in pages sorts as 250. Equal times fall back to the higher page_key. The
    // CASE form is understood by both engines, whose functions for the larger of two values
    // differ.
    KXSqlStatement stmt = connection->prepare(
        "SELECT d.id, p.title, p.preview_text,"
        " CASE WHEN d.updated_at > p.updated_at THEN d.updated_at ELSE p.updated_at END AS changed"
        " FROM documents d JOIN pages p ON p.id = d.page_id WHERE d.folder_id = ?1 AND d.trashed = 0"
        " ORDER BY changed DESC, d.page_key DESC");
    // Parameters count from 1, the columns read below from 0.
    stmt.bind(1, sFolder.toStdString());
    while (stmt.next()) {
        rows.append(Expected{QString::fromStdString(stmt.text(0)), QString::fromStdString(stmt.text(1)),
                             QString::fromStdString(stmt.text(2))});
    }
    return rows;
}

void TstKXNoteServerListingRecords::compareListing(const QString& sFolder)
{
    const QList<Expected> expected = fromRows(sFolder);
    const KXTestHttpReply reply = m_http->get(QStringLiteral("documents?folder=") + sFolder);
    QCOMPARE(reply.errCode(), 0);
    const QJsonArray listed = reply.data().value(QStringLiteral("documents")).toArray();
    // Sizes first: the loop below uses one index for both lists and relies on them being equally
    // long.
    QCOMPARE(listed.size(), expected.size());
    for (int i = 0; i < listed.size(); ++i) {
        const QJsonObject note = listed.at(i).toObject();
        QCOMPARE(note.value(QStringLiteral("id")).toString(), expected.at(i).id);
        // Catches a record that followed its note to another folder but still names the old one.
        QCOMPARE(note.value(QStringLiteral("folder_id")).toString(), sFolder);
        QCOMPARE(note.value(QStringLiteral("title")).toString(), expected.at(i).title);
        QCOMPARE(note.value(QStringLiteral("page")).toObject().value(QStringLiteral("title")).toString(),
                 expected.at(i).title);
        QCOMPARE(note.value(QStringLiteral("preview")).toString(), expected.at(i).preview);
    }
    // A window of it reads the same records.
    const KXTestHttpReply window = m_http->get(QStringLiteral("documents?folder=") + sFolder + "&start=1&length=2");
    const QJsonArray part = window.data().value(QStringLiteral("documents")).toArray();
    // The window skips one note and takes at most two: six notes give 2, two give 1, one gives 0.
    // For an empty folder the inner value is -1, which qMax lifts to 0.
    QCOMPARE(part.size(), qMax(0, qMin(2, int(expected.size()) - 1)));
    // Because the window starts at 1, its entry i is entry i + 1 of the whole folder.
    for (int i = 0; i < part.size(); ++i)
        QCOMPARE(part.at(i).toObject().value(QStringLiteral("id")).toString(), expected.at(i + 1).id);
}

void TstKXNoteServerListingRecords::listingFollowsEveryChange_data()
{
    QTest::addColumn<Change>("change");
    QTest::newRow("a note made") << Change::Created;
    QTest::newRow("its page saved (title and text)") << Change::PageSaved;
    QTest::newRow("its page's text saved alone") << Change::BodyOnly;
    QTest::newRow("moved to another folder") << Change::Moved;
    QTest::newRow("put in the bin") << Change::Binned;
    QTest::newRow("restored from the bin") << Change::Restored;
    QTest::newRow("copied into another folder") << Change::Copied;
}

void TstKXNoteServerListingRecords::listingFollowsEveryChange()
{
    QFETCH(Change, change);
    const QString sTitle = QStringLiteral("Changed note %1").arg(++m_serial);
    QString sPageId;
    const QString sFolder = m_a;
    const QString sNote = createNote(sFolder, sTitle, &sPageId);
    QVERIFY(!sNote.isEmpty());
    // A neighbour made after it, so a later change of the note must move it up.
    QVERIFY(!createNote(sFolder, sTitle + QStringLiteral(" neighbour")).isEmpty());
    switch (change) {
    case Change::Created:
        break;
    case Change::PageSaved:
    case Change::BodyOnly: {
        // The two saves differ only in the title: BodyOnly sends the old one again, so the text
        // alone changes.
        const QString sNewTitle = change == Change::PageSaved ? sTitle + QStringLiteral(" renamed") : sTitle;
        const QJsonObject page{{"title", sNewTitle}, {"body", "<p>A <b>new</b> first line\nand more</p>"}, {"version", 1}};
        QCOMPARE(m_http->putJson(QStringLiteral("page-api/") + sPageId, page).errCode(), 0);
        break;
    }
    case Change::Moved:
        QCOMPARE(m_http->put(QStringLiteral("documents/%1/moveTo").arg(sNote),
                             KXTestHttpClient::form({{"folderId", m_b}})).errCode(), 0);
        break;
    case Change::Binned:
    // Restoring starts with the same delete. The listing is compared in between as well, so the
    // note must first be gone and then come back.
    case Change::Restored:
        QCOMPARE(m_http->del(QStringLiteral("documents/") + sNote).errCode(), 0);
        if (change == Change::Restored) {
            compareListing(sFolder);
            const int nEntry = binEntry(sTitle);
            QVERIFY(nEntry >= 0);
            QCOMPARE(m_http->put(QStringLiteral("trashes/%1/restore").arg(nEntry), QByteArray()).errCode(), 0);
        }
        break;
    case Change::Copied:
        // The original stays where it is, so m_a must still list it while m_b gains a note.
        QCOMPARE(m_http->post(QStringLiteral("documents/copy-to"),
                              KXTestHttpClient::form({{"pageId", sPageId}, {"folderId", m_b}})).errCode(), 0);
        break;
    }
    // All three folders are compared whatever the change was: a move or copy shows in two of them,
    // and a change in one must leave the others right.
    compareListing(sFolder);
    compareListing(m_b);
    compareListing(m_root);
}

void TstKXNoteServerListingRecords::writeOutsideATransactionIsListed()
{
    if (KXLocalNoteService::usesPostgres())
        QSKIP("PostgreSQL lists from the notes' rows; there are no records to go stale");
    QString sPageId;
    QVERIFY(!createNote(m_a, QStringLiteral("Written behind"), &sPageId).isEmpty());
    // Establishes that the listing is right before the write below, so a later difference can only
    // come from that write.
    compareListing(m_a);
    {
        // A statement on its own, as no store writes: the record goes, nothing renders it.
        std::unique_ptr<KXSqlConnection> connection = openStorage();
        QVERIFY(connection);
        // Raising updated_at along with the title keeps the newest note of the folder in first
        // place, which the check on first() below relies on.
        KXSqlStatement update = connection->prepare("UPDATE pages SET title = 'Renamed behind', updated_at = updated_at + 1"
                                                    " WHERE id = ?1");
        update.bind(1, sPageId.toStdString());
        QVERIFY(update.exec());
    }
    compareListing(m_a);
    // Makes sure the new title really reached the rows; otherwise the comparison above could pass
    // with both sides still showing the old one.
    QVERIFY(fromRows(m_a).first().title == QStringLiteral("Renamed behind"));
    // The next writing request renders what was left.
    QVERIFY(!createNote(m_b, QStringLiteral("Any write")).isEmpty());
    {
        std::unique_ptr<KXSqlConnection> connection = openStorage();
        QVERIFY(connection);
        // The write went to m_b while the record left over belongs to a note in m_a, so an empty
        // queue shows that the request also dealt with notes it did not touch. COUNT gives a row
        // even for an empty table, so next() must succeed.
        KXSqlStatement pending = connection->prepare("SELECT COUNT(*) FROM note_listing_queue");
        QVERIFY(pending.next());
        // QCOMPARE wants the same type on both sides, hence the cast.
        QCOMPARE(pending.integer(0), int64_t(0));
    }
    compareListing(m_a);
}

void TstKXNoteServerListingRecords::recordsOfAnotherFormatAreWrittenAgain()
{
    if (KXLocalNoteService::usesPostgres())
        QSKIP("PostgreSQL lists from the notes' rows; there are no records to rewrite");
    // The service is down while its records are replaced, so it meets the old format on starting.
    QVERIFY(m_service.stop());
    {
        std::unique_ptr<KXSqlConnection> connection = openStorage();
        QVERIFY(connection);
        // Every record is overwritten with an id that no note has, so a single one reaching a
        // listing fails the comparison of ids.
        QVERIFY(connection->execute("UPDATE note_listings SET record = '{\"id\":\"written by an old format\"}'"));
        // The stored format name is changed too: it marks the records as written by another
        // format.
        QVERIFY(connection->execute("UPDATE meta SET value = 'old' WHERE key = 'listing_format'"));
    }
    QVERIFY2(m_service.restart(), qPrintable(m_service.lastError()));
    // The client was made for the address before the restart and has to be given the present one;
    // its token is kept from the first login.
    m_http->setBaseUrl(m_service.baseUrl());
    compareListing(m_a);
    compareListing(m_b);
}

QTEST_GUILESS_MAIN(TstKXNoteServerListingRecords)
#include "tst_kxnoteserver_listingrecords.moc"
