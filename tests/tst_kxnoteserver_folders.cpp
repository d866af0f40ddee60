// Folders and notes over HTTP: listing, children, create, rename, move, delete, search.
#include "tests/support/kxlocalnoteservice.h"
#include "tests/support/kxtesthttpclient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <memory>

// Drives a running note service over HTTP as the user alice and checks error codes and replies, in
// most cases along with what a later listing, bin or search read returns. initTestCase starts the
// service and logs in once; init then makes a new folder in m_base before each test function and
// each data row, so a test can compare whole listings exactly. The service lives through the whole
// run, so the bin and the search still hold what earlier cases left: tests on them look at the
// newest bin entry or search for words used nowhere else. The small helpers turn a request into an
// id, a data object or a list of strings.
class TstKXNoteServerFolders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void createdItemsAppearInListing();
    void childrenListsOnlyFolders();
    void treeListsEveryFolderBelow_data();
    void treeListsEveryFolderBelow();
    void treeOfAnotherUsersFolder();
    void listingCarriesPreview();
    void previewNamesImages_data();
    void previewNamesImages();
    void folderNames_data();
    void folderNames();
    void noteTitles_data();
    void noteTitles();
    void rename_data();
    void rename();
    void moveFolder_data();
    void moveFolder();
    void moveNote();
    void deleteFolder_data();
    void deleteFolder();
    void deleteNoteGoesToTrash();
    void searchHighlightsTitles_data();
    void searchHighlightsTitles();
    void searchPaging();
    void pageTitleIsListingTitle();

private:
    QString createFolder(const QString& sName, const QString& sParent, int* pCode = nullptr);
    QString createNote(const QString& sFolder, const QString& sTitle = QString());
    QJsonObject listing(const QString& sFolder);
    static QStringList names(const QJsonArray& items, const char* sKey);

    // One service serves the whole run. What a case creates stays there for the later ones, so new
    // tests must not count on an empty root, bin or search.
    KXLocalNoteService m_service;
    // Made in initTestCase, because the address and token are known only after the start and the
    // login. It is declared after m_service and so destroyed before it.
    std::unique_ptr<KXTestHttpClient> m_http;
    QString m_root;
    QString m_base; // a fresh folder below the root for each test
};

// Returns the new folder's id, or an empty string when the service refuses the name or the parent.
// Callers that need to know why pass pCode; the others see a refusal only as an empty id.
QString TstKXNoteServerFolders::createFolder(const QString& sName, const QString& sParent, int* pCode)
{
    const KXTestHttpReply reply = m_http->post("folders", KXTestHttpClient::form({{"name", sName}, {"parent", sParent}}));
    if (pCode)
        *pCode = reply.errCode();
    return reply.data().value("id").toString();
}

// Drops the error code and returns just the id. A test of the refusal itself, such as noteTitles,
// therefore posts its own request. The empty default title is one that the service accepts.
QString TstKXNoteServerFolders::createNote(const QString& sFolder, const QString& sTitle)
{
    const KXTestHttpReply reply = m_http->post("documents", KXTestHttpClient::form({{"folder_id", sFolder}, {"title", sTitle}}));
    return reply.data().value("id").toString();
}

// Sends one request and follows no cursor, so it suits the handful of items a case makes. A folder
// that can't be read shows up as an empty object, which deleteFolder relies on.
QJsonObject TstKXNoteServerFolders::listing(const QString& sFolder)
{
    return m_http->get("documents?folder=" + KXTestHttpClient::segment(sFolder)).data();
}

// Keeps the order and any duplicates of the array, so comparing the result also checks sorting. An
// item without the key adds an empty string instead of being skipped, so the length still matches
// the number of items.
QStringList TstKXNoteServerFolders::names(const QJsonArray& items, const char* sKey)
{
    QStringList result;
    for (const QJsonValue& item : items)
        result << item.toObject().value(sKey).toString();
    return result;
}

// The order is fixed: the login needs the running service, and the client needs the token from the
// login. If the start fails, QVERIFY2 ends this function and Qt Test runs none of the tests.
void TstKXNoteServerFolders::initTestCase()
{
    QVERIFY2(m_service.start(), qPrintable(m_service.lastError()));
    const QJsonObject user = m_service.login("alice");
    m_root = user.value("app_folder_id").toString();
    m_http = std::make_unique<KXTestHttpClient>(m_service.baseUrl(), user.value("token").toString());
}

// Qt Test calls this before each row of a data-driven test too, not just once per function. If the
// folder can't be made, the test that would use it is not run.
void TstKXNoteServerFolders::init()
{
    // Static, because the folders of earlier cases remain below the root and a second folder of
    // the same name there would be refused with 40009.
    static int nCount = 0;
    m_base = createFolder(QStringLiteral("case %1").arg(++nCount), m_root);
    QVERIFY(!m_base.isEmpty());
}

// Creates one folder and one note, checks the fields of both replies, then expects the listing to
// hold exactly these two ids. The exact comparison works because init has just made m_base.
void TstKXNoteServerFolders::createdItemsAppearInListing()
{
    const KXTestHttpReply created = m_http->post("folders", KXTestHttpClient::form({{"name", "Plans & Ideas"}, {"parent", m_base}}));
    QCOMPARE(created.status, 200);
    QCOMPARE(created.envelopeStatus(), QStringLiteral("SUCCESS"));
    const QJsonObject folder = created.data();
    // These fields must be JSON strings, ids included; a number or a missing key fails. The key
    // doubles as the failure message, so the log tells which one it was.
    for (const char* sKey : {"id", "tenant_id", "name", "parent", "full_path", "full_name", "page_id", "created_by",
                             "owner_id", "updated_at", "created_at"})
        QVERIFY2(folder.value(sKey).isString(), sKey);
    QCOMPARE(folder.value("name").toString(), QStringLiteral("Plans & Ideas"));
    QCOMPARE(folder.value("parent").toString(), m_base);
    QCOMPARE(folder.value("is_root").toInt(), 0);
    QVERIFY(folder.value("full_name").toString().endsWith("/Plans & Ideas"));
    // The format takes its T and Z literally and wants milliseconds, so a time without the
    // fraction or the closing Z gives an invalid date and fails.
    QVERIFY(QDateTime::fromString(folder.value("created_at").toString(), "yyyy-MM-ddTHH:mm:ss.zzzZ").isValid());

    const KXTestHttpReply note = m_http->post("documents", KXTestHttpClient::form({{"folder_id", m_base}}));
    QCOMPARE(note.errCode(), 0);
    const QJsonObject doc = note.data();
    QCOMPARE(doc.value("folder_id").toString(), m_base);
    QCOMPARE(doc.value("title").toString(), QString());
    QVERIFY(!doc.value("page_id").toString().isEmpty());
    // The note carries its page both as an id and as an object. They must agree, since the tests
    // below reach a note's text through page_id alone.
    QCOMPARE(doc.value("page").toObject().value("id"), doc.value("page_id"));

    const QJsonObject data = listing(m_base);
    QCOMPARE(names(data.value("folders").toArray(), "id"), QStringList{folder.value("id").toString()});
    QCOMPARE(names(data.value("documents").toArray(), "id"), QStringList{doc.value("id").toString()});
    QCOMPARE(data.value("parent").toObject().value("id").toString(), m_base);
}

// B is made before A so that the expected order A, B proves sorting by name and not by creation.
// Here "data" is itself an array, hence the read from reply.json.
void TstKXNoteServerFolders::childrenListsOnlyFolders()
{
    createFolder("B", m_base);
    createFolder("A", m_base);
    createNote(m_base, "a note");
    const KXTestHttpReply reply = m_http->get("folders/" + m_base + "/children");
    QCOMPARE(reply.errCode(), 0);
    QCOMPARE(names(reply.json.value("data").toArray(), "name"), (QStringList{"A", "B"}));
    QCOMPARE(m_http->get("folders/nope/children").errCode(), 40004);
}

// Level by level, each level in the order of the one above and siblings by name, so
// that "a"'s children come before those of "a b"; folders in the bin and notes are
// left out; paged, with the total.
void TstKXNoteServerFolders::treeListsEveryFolderBelow_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QStringList>("expected");
    // The first level is a, a b, b; then come y and z from a, c from "a b", x from b, and last
    // deep from x. Sorting by path text would fail this: a space sorts before a slash, so "a b/c"
    // would come ahead of "a/y".
    const QStringList all{"a", "a b", "b", "y", "z", "c", "x", "deep"};
    QTest::newRow("whole") << 0 << 100 << all;
    // Takes b, y and z, so the page starts in the first level and ends in the second: paging has
    // to count across levels.
    QTest::newRow("middle page") << 2 << 3 << QStringList(all.mid(2, 3));
    // Start 8 equals the total, so it is the first position without a folder. The answer is still
    // a success, with an empty list and the total of 8.
    QTest::newRow("past the end") << 8 << 20 << QStringList();
}

// The folders are made out of name order, z before y for example, so creation order can't pass for
// the right one. The total of 8 counts neither m_base itself, nor the deleted folder, nor the
// note.
void TstKXNoteServerFolders::treeListsEveryFolderBelow()
{
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QStringList, expected);
    const QString a = createFolder("a", m_base);
    const QString ab = createFolder("a b", m_base);
    const QString b = createFolder("b", m_base);
    createFolder("c", ab);
    createFolder("z", a);
    createFolder("y", a);
    const QString x = createFolder("x", b);
    const QString deep = createFolder("deep", x);
    // This folder stays empty because the service refuses to delete one that still has content, as
    // deleteFolder shows.
    const QString gone = createFolder("gone", m_base);
    createNote(a, "a note");
    QCOMPARE(m_http->del("folders/" + gone).errCode(), 0);

    const KXTestHttpReply reply =
        m_http->get(QString("folders/%1/tree?start=%2&length=%3").arg(m_base).arg(start).arg(length));
    QCOMPARE(reply.errCode(), 0);
    const QJsonObject data = reply.data();
    QCOMPARE(data.value("total").toInt(), 8);
    const QJsonArray folders = data.value("folders").toArray();
    QCOMPARE(names(folders, "name"), expected);
    for (const QJsonValue& value : folders) {
        const QJsonObject folder = value.toObject();
        if (folder.value("name") == "deep") {
            QCOMPARE(folder.value("id").toString(), deep);
            QCOMPARE(folder.value("parent").toString(), x);
            // The path lists ids from the user's root down to the folder itself, both included, so
            // the case folder is part of it too. Only pages that contain "deep" get here.
            QCOMPARE(folder.value("full_path").toString(), QStringList({m_root, m_base, b, x, deep}).join('/'));
            QVERIFY(folder.value("full_name").toString().endsWith("/b/x/deep"));
        }
    }
}

// Someone else's folder gets the same 40004 as an id that does not exist, so the reply does not
// tell bob that it is there. A length of 0 is refused as a bad argument and not answered with an
// empty page.
void TstKXNoteServerFolders::treeOfAnotherUsersFolder()
{
    const QJsonObject bob = m_service.login("bob");
    KXTestHttpClient bobHttp(m_service.baseUrl(), bob.value("token").toString());
    QCOMPARE(bobHttp.get("folders/" + m_base + "/tree").errCode(), 40004);
    QCOMPARE(m_http->get("folders/nope/tree").errCode(), 40004);
    QCOMPARE(m_http->get("folders/" + m_base + "/tree?length=0").errCode(), 40002);
}

// Each note of a folder listing brings the start of its text, on one line.
void TstKXNoteServerFolders::listingCarriesPreview()
{
    const QString sNote = createNote(m_base, "with text");
    const QString sEmpty = createNote(m_base, "empty");
    QString sPage;
    for (const QJsonValue& v : listing(m_base).value("documents").toArray()) {
        if (v.toObject().value("id").toString() == sNote)
            sPage = v.toObject().value("page_id").toString();
    }
    QVERIFY(!sPage.isEmpty());
    // 150 characters, enough to go past the cut at 80. "Dear diary, été " takes 16, which leaves
    // 64: twelve times "word " and a last "word". The cut falls at the end of a word, so trimming
    // a trailing space could not change the size.
    const QString sLong = QString("word ").repeated(30);
    const QByteArray body = QJsonDocument(QJsonObject{
        {"title", "with text"}, {"body", "<p>Dear  diary,</p>\n<p>\u00e9t\u00e9 " + sLong + "</p>"}, {"version", 1}})
                                .toJson(QJsonDocument::Compact);
    QCOMPARE(m_http->send("PUT", "page-api/" + sPage, body, "application/json").errCode(), 0);
    QMap<QString, QString> previews;
    for (const QJsonValue& v : listing(m_base).value("documents").toArray()) {
        // The key has to be there for the empty note as well. Without this check a missing preview
        // would read as an empty string and pass the comparison below.
        QVERIFY(v.toObject().contains("preview"));
        previews[v.toObject().value("id").toString()] = v.toObject().value("preview").toString();
    }
    QCOMPARE(previews.value(sEmpty), QString());
    const QString preview = previews.value(sNote);
    QCOMPARE(preview.size(), 80);
    QVERIFY2(preview.startsWith(QString::fromUtf8("Dear diary, \u00e9t\u00e9 word word")), qPrintable(preview));
    QVERIFY(!preview.contains('\n'));
}

void TstKXNoteServerFolders::previewNamesImages_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("preview");
    const QString image(QChar(0xfffc));
    QTest::newRow("text only") << "<p>Hello <b>world</b></p>" << "Hello world";
    QTest::newRow("only an image") << "<p><img src=\"../attachments/a1\"></p>" << image;
    // The end of a paragraph counts as a space, so the image and the caption don't run together.
    QTest::newRow("an image first") << "<p><img src=\"https://example.com/a.png\" alt=\"plan\"></p><p>Caption</p>"
                                    << image + " Caption";
    // The source has no spaces around the image; the preview puts one on each side of its mark.
    // Two adjacent images are likewise parted by one space.
    QTest::newRow("an image in the text") << "<p>before<img src=\"attachments/a2\">after</p>"
                                          << "before " + image + " after";
    QTest::newRow("two images") << "<img src=\"attachments/a3\"><img src=\"attachments/a4\"/>" << image + " " + image;
    QTest::newRow("upper-case tag") << "<P><IMG SRC=\"../attachments/a5\"></P>" << image;
    // An image the service does not keep is no image of the note.
    QTest::newRow("a dropped image") << "<p><img src=\"javascript:alert(1)\"></p><p>x</p>" << "x";
    // Escaped brackets are text: they are decoded for the preview but must not be taken for a tag,
    // and "imgs" must not count as an image either.
    QTest::newRow("a word like img") << "<p>&lt;img&gt; imgs</p>" << "<img> imgs";
    QTest::newRow("empty") << "" << "";
}

// A note of pictures says so: where its body has an image, its preview has U+FFFC, which
// the module shows in its own words. The saved page and the page read say the same.
void TstKXNoteServerFolders::previewNamesImages()
{
    QFETCH(QString, body);
    QFETCH(QString, preview);
    const QString sNote = createNote(m_base, "pictures");
    QString sPage;
    for (const QJsonValue& v : listing(m_base).value("documents").toArray()) {
        if (v.toObject().value("id").toString() == sNote)
            sPage = v.toObject().value("page_id").toString();
    }
    QVERIFY(!sPage.isEmpty());
    const KXTestHttpReply saved =
        m_http->putJson("page-api/" + sPage, QJsonObject{{"title", "pictures"}, {"body", body}, {"version", 1}});
    QCOMPARE(saved.errCode(), 0);
    QCOMPARE(saved.data().value("preview").toString(), preview);
    QVERIFY(!saved.data().value("updated_at").toString().isEmpty());
    QCOMPARE(m_http->get("page-api/" + sPage).data().value("preview").toString(), preview);
    const QJsonArray notes = listing(m_base).value("documents").toArray();
    QCOMPARE(notes.size(), 1);
    QCOMPARE(notes.first().toObject().value("preview").toString(), preview);
    // The save reply and the listing must give the same time as well as the same preview, so a
    // client can update its list from the reply alone.
    QCOMPARE(notes.first().toObject().value("updated_at").toString(), saved.data().value("updated_at").toString());
}

// "stored" is compared only in rows with code 0. A name that is malformed gives 40000, while a
// well-formed one that clashes with a sibling gives 40009.
void TstKXNoteServerFolders::folderNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("stored");
    QTest::newRow("plain") << "Plain" << 0 << "Plain";
    QTest::newRow("padded is trimmed") << "  padded  " << 0 << "padded";
    QTest::newRow("url characters") << "a&b?c#d%e+f=g" << 0 << "a&b?c#d%e+f=g";
    QTest::newRow("quotes") << "it's \"quoted\"" << 0 << "it's \"quoted\"";
    QTest::newRow("unicode") << QString::fromUtf8("Überblick ✓ 笔记") << 0 << QString::fromUtf8("Überblick ✓ 笔记");
    // Each of these characters takes three bytes in UTF-8, 765 in total, so the row shows that the
    // limit of 255 counts characters and not bytes.
    QTest::newRow("255 characters") << QString(255, QChar(0x4e2d)) << 0 << QString(255, QChar(0x4e2d));
    QTest::newRow("256 characters") << QString(256, 'x') << 40000 << QString();
    QTest::newRow("empty") << "" << 40000 << QString();
    QTest::newRow("blank") << " \t " << 40000 << QString();
    QTest::newRow("slash") << "a/b" << 40000 << QString();
    QTest::newRow("line break") << "a\nb" << 40000 << QString();
    QTest::newRow("taken") << "Existing" << 40009 << QString();
}

// "Existing" is made first in every row: it is the sibling that the "taken" row clashes with, and
// the one folder that must be left after a refusal.
void TstKXNoteServerFolders::folderNames()
{
    QFETCH(QString, name);
    QFETCH(int, code);
    QFETCH(QString, stored);
    createFolder("Existing", m_base);
    // Starts at -1, which no row expects, so a code that was never set can't look like success.
    int nCode = -1;
    const QString sId = createFolder(name, m_base, &nCode);
    QCOMPARE(nCode, code);
    const QStringList listed = names(listing(m_base).value("folders").toArray(), "name");
    if (code == 0) {
        QVERIFY(listed.contains(stored));
        QCOMPARE(listed.size(), 2);
    } else {
        QVERIFY(sId.isEmpty());
        QCOMPARE(listed, QStringList{"Existing"});
    }
}

// A note's title is not part of any path: "/" is a character like any other there
// (folder names refuse it, since full_name joins them with it).
void TstKXNoteServerFolders::noteTitles_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("code");
    QTest::newRow("slash") << "Model/View Tutorial" << 0;
    QTest::newRow("only slashes") << "//" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("256 characters") << QString(256, 'x') << 40000;
    QTest::newRow("line break") << "a\nb" << 40000;
}

// Tries each title twice, once when creating a note and once when saving the page of a second
// note. An accepted title ends up on both notes in one folder, so unlike folder names, note titles
// may repeat.
void TstKXNoteServerFolders::noteTitles()
{
    QFETCH(QString, title);
    QFETCH(int, code);
    const KXTestHttpReply created = m_http->post("documents", KXTestHttpClient::form({{"folder_id", m_base}, {"title", title}}));
    QCOMPARE(created.errCode(), code);
    // The page editor's save takes the same titles.
    const QString sNote = createNote(m_base, "Before");
    const QJsonObject note = listing(m_base).value("documents").toArray().first().toObject();
    // When the first post was accepted the folder holds two notes, and this check requires the
    // later one to be listed first. After a refused post "Before" is the only note.
    QCOMPARE(note.value("id").toString(), sNote);
    const QString sPage = note.value("page_id").toString();
    const KXTestHttpReply saved = m_http->putJson("page-api/" + sPage, QJsonObject{{"title", title}, {"body", ""}, {"version", 1}});
    QCOMPARE(saved.errCode(), code);
    const QJsonArray notes = listing(m_base).value("documents").toArray();
    // Accepted titles leave two notes. A refused one leaves just "Before", since the failed post
    // must not create anything.
    QCOMPARE(notes.size(), code == 0 ? 2 : 1);
    if (code == 0)
        QCOMPARE(names(notes, "title"), QStringList({title, title}));
}

// "after" is the name the listing must show once the request is done: the new one on success,
// "Mine" after a refusal. Renaming a folder to the name it already has is no clash with itself.
void TstKXNoteServerFolders::rename_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("after");
    QTest::newRow("new name") << "Renamed" << 0 << "Renamed";
    QTest::newRow("same name") << "Mine" << 0 << "Mine";
    QTest::newRow("sibling's name") << "Sibling" << 40009 << "Mine";
    QTest::newRow("blank") << "  " << 40000 << "Mine";
    QTest::newRow("slash") << "x/y" << 40000 << "Mine";
}

void TstKXNoteServerFolders::rename()
{
    QFETCH(QString, name);
    QFETCH(int, code);
    QFETCH(QString, after);
    const QString sId = createFolder("Mine", m_base);
    createFolder("Sibling", m_base);
    const KXTestHttpReply reply = m_http->put("folders/" + sId + "/rename", KXTestHttpClient::form({{"name", name}}));
    // Refused renames come with HTTP status 200 as well; the outcome is in the code of the reply's
    // body.
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.errCode(), code);
    QVERIFY(names(listing(m_base).value("folders").toArray(), "name").contains(after));
    QCOMPARE(m_http->put("folders/unknown/rename", "name=x").errCode(), 40004);
}

// "what" and "target" are keys of the map in moveFolder, not names sent to the service. A move
// into the folder itself or anything below it would cut the subtree off from the root, so it gets
// 40009 at each depth tried here.
void TstKXNoteServerFolders::moveFolder_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("code");
    QTest::newRow("into sibling") << "A" << "B" << 0;
    QTest::newRow("into current parent") << "A" << "base" << 0;
    QTest::newRow("into itself") << "A" << "A" << 40009;
    QTest::newRow("into own child") << "A" << "A/A1" << 40009;
    QTest::newRow("into own grandchild") << "A" << "A/A1/A2" << 40009;
    QTest::newRow("name taken in target") << "C" << "B" << 40009;
    QTest::newRow("root") << "root" << "B" << 40009;
    QTest::newRow("unknown target") << "A" << "missing" << 40004;
    QTest::newRow("unknown folder") << "missing" << "B" << 40004;
}

void TstKXNoteServerFolders::moveFolder()
{
    QFETCH(QString, what);
    QFETCH(QString, target);
    QFETCH(int, code);
    QMap<QString, QString> ids{{"base", m_base}, {"root", m_root}, {"missing", "missing"}};
    ids["A"] = createFolder("A", m_base);
    ids["A/A1"] = createFolder("A1", ids["A"]);
    ids["A/A1/A2"] = createFolder("A2", ids["A/A1"]);
    ids["B"] = createFolder("B", m_base);
    ids["C"] = createFolder("C", m_base);
    // This second C is the clash for the row "name taken in target". Its id is left out of the
    // map, where "C" means the one below the base.
    createFolder("C", ids["B"]);
    const KXTestHttpReply reply = m_http->put("folders/" + ids[what] + "/moveTo",
                                              KXTestHttpClient::form({{"folderId", ids[target]}}));
    QCOMPARE(reply.errCode(), code);
    // A move into the current parent succeeds but does not bring the folder below B, so code 0
    // alone is not enough to expect it there.
    const bool bMoved = code == 0 && target != "base";
    QCOMPARE(names(listing(ids["B"]).value("folders").toArray(), "id").contains(ids[what]), bMoved);
    // A refused move leaves the tree whole: A's subtree still hangs below A.
    QCOMPARE(names(listing(ids["A/A1"]).value("folders").toArray(), "id"), QStringList{ids["A/A1/A2"]});
}

void TstKXNoteServerFolders::moveNote()
{
    const QString sTarget = createFolder("Target", m_base);
    const QString sNote = createNote(m_base, "Moving");
    QCOMPARE(m_http->put("documents/" + sNote + "/moveTo", "folderId=" + sTarget.toLatin1()).errCode(), 0);
    QCOMPARE(names(listing(sTarget).value("documents").toArray(), "id"), QStringList{sNote});
    QVERIFY(listing(m_base).value("documents").toArray().isEmpty());
    QCOMPARE(m_http->put("documents/" + sNote + "/moveTo", "folderId=missing").errCode(), 40004);
    // A body without folderId is answered like an unknown target, not like a malformed request.
    QCOMPARE(m_http->put("documents/" + sNote + "/moveTo", QByteArray()).errCode(), 40004);
    QCOMPARE(m_http->put("documents/missing/moveTo", "folderId=" + sTarget.toLatin1()).errCode(), 40004);
    // Read again after the three refused moves: the note must still be in the folder that the
    // first move put it in.
    QCOMPARE(names(listing(sTarget).value("documents").toArray(), "id"), QStringList{sNote});
}

// "content" says what deleteFolder puts into the folder first. Items already in the bin don't
// count as content, so the last row may be deleted like an empty folder.
void TstKXNoteServerFolders::deleteFolder_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("code");
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("holds a note") << "note" << 40005;
    QTest::newRow("holds a folder") << "folder" << 40005;
    QTest::newRow("holds only deleted items") << "deleted" << 0;
}

void TstKXNoteServerFolders::deleteFolder()
{
    QFETCH(QString, content);
    QFETCH(int, code);
    const QString sFolder = createFolder("Doomed", m_base);
    if (content == "note")
        createNote(sFolder);
    if (content == "folder")
        createFolder("Inner", sFolder);
    if (content == "deleted")
        QCOMPARE(m_http->del("documents/" + createNote(sFolder)).errCode(), 0);
    const KXTestHttpReply reply = m_http->del("folders/" + sFolder);
    QCOMPARE(reply.errCode(), code);
    QCOMPARE(names(listing(m_base).value("folders").toArray(), "id").contains(sFolder), code != 0);
    // The bin is shared by the whole run, so only its first entry is read, and that must be the
    // latest deletion. In the row "holds only deleted items" the note went in just before, and the
    // folder has to come ahead of it.
    const QJsonArray trash = m_http->get("trashes?start=0&length=1").data().value("trashes").toArray();
    if (code == 0) {
        QCOMPARE(trash.first().toObject().value("origin_id").toString(), sFolder);
        QCOMPARE(trash.first().toObject().value("origin_type").toInt(), 8);
        QCOMPARE(listing(sFolder).isEmpty(), true);
    }
}

// The bin entry names the note by origin_id, a string, while its own id is a JSON number. Once
// deleted, the note counts as unknown, so a second delete gets 40004; the root folder can't be
// deleted at all.
void TstKXNoteServerFolders::deleteNoteGoesToTrash()
{
    const QString sNote = createNote(m_base, "Short-lived");
    QCOMPARE(m_http->del("documents/" + sNote).errCode(), 0);
    QVERIFY(listing(m_base).value("documents").toArray().isEmpty());
    const QJsonObject entry = m_http->get("trashes?start=0&length=1").data().value("trashes").toArray().first().toObject();
    QCOMPARE(entry.value("origin_id").toString(), sNote);
    QCOMPARE(entry.value("origin_type").toInt(), 2);
    QCOMPARE(entry.value("title").toString(), QStringLiteral("Short-lived"));
    QVERIFY(entry.value("id").isDouble());
    QCOMPARE(m_http->del("documents/" + sNote).errCode(), 40004);
    QCOMPARE(m_http->del("folders/" + m_root).errCode(), 40009);
}

void TstKXNoteServerFolders::searchHighlightsTitles_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("titles");
    // Both occurrences are marked, and they keep the case of the title whatever the case of the
    // search text.
    QTest::newRow("word") << "budget" << QStringList{"Q3 <em>budget</em> <em>Budget</em>"};
    QTest::newRow("case folded") << "BUDGET" << QStringList{"Q3 <em>budget</em> <em>Budget</em>"};
    // If "%" worked as a wildcard, "1000 done" would be a hit as well. In the next row "file axb"
    // plays the same part for "_".
    QTest::newRow("percent is literal") << "100%" << QStringList{"<em>100%</em> done"};
    QTest::newRow("underscore is literal") << "a_b" << QStringList{"file <em>a_b</em>"};
    // The title comes back escaped for HTML, inside the mark and outside it, so the em tags are
    // the only real markup in it.
    QTest::newRow("quotes") << "it's" << QStringList{"<em>it&#39;s</em> &quot;fine&quot;"};
    QTest::newRow("no hit") << "zebra" << QStringList{};
}

void TstKXNoteServerFolders::searchHighlightsTitles()
{
    QFETCH(QString, text);
    QFETCH(QStringList, titles);
    // The search is not limited to one folder, and notes from earlier rows are still there. Making
    // them again for each row would turn the single expected hit into several, so they are made
    // once, in the first row's folder.
    static bool bMade = false;
    if (!bMade) {
        for (const char* sTitle : {"Q3 budget Budget", "100% done", "1000 done", "file a_b", "file axb", "it's \"fine\""})
            createNote(m_base, sTitle);
        bMade = true;
    }
    const KXTestHttpReply reply = m_http->post("search/document", KXTestHttpClient::form({
        {"search", text}, {"start", "0"}, {"length", "100"}}));
    QCOMPARE(reply.errCode(), 0);
    const QJsonArray hits = reply.data().value("pages").toArray();
    QCOMPARE(names(hits, "title"), titles);
    QCOMPARE(reply.data().value("total").toInt(), titles.size());
    for (const QJsonValue& hit : hits)
        QCOMPARE(hit.toObject().value("id"), hit.toObject().value("document_id"));
}

// The 25 notes split into 20 and 5, while the total stays at 25. It counts hits in the whole
// account, so no other test may use "paged item" in a title.
void TstKXNoteServerFolders::searchPaging()
{
    for (int i = 0; i < 25; ++i)
        createNote(m_base, QStringLiteral("paged item %1").arg(i));
    const KXTestHttpReply first = m_http->post("search/document", "search=paged%20item&start=0&length=20");
    const KXTestHttpReply second = m_http->post("search/document", "search=paged%20item&start=20&length=20");
    QCOMPARE(first.data().value("total").toInt(), 25);
    QCOMPARE(first.data().value("pages").toArray().size(), 20);
    QCOMPARE(second.data().value("pages").toArray().size(), 5);
}

// A note created without a title takes it from the save of its page. The page is read first
// because the save sends back the version it was given there.
void TstKXNoteServerFolders::pageTitleIsListingTitle()
{
    const QString sNote = createNote(m_base);
    const QJsonObject note = listing(m_base).value("documents").toArray().first().toObject();
    const QString sPage = note.value("page_id").toString();
    const KXTestHttpReply page = m_http->get("page-api/" + sPage);
    QCOMPARE(page.errCode(), 0);
    const KXTestHttpReply saved = m_http->putJson("page-api/" + sPage, QJsonObject{
        {"title", "Fresh title"}, {"body", "<p>hello</p>"}, {"version", page.data().value("version")}});
    QCOMPARE(saved.errCode(), 0);
    const QJsonObject after = listing(m_base).value("documents").toArray().first().toObject();
    QCOMPARE(after.value("id").toString(), sNote);
    QCOMPARE(after.value("title").toString(), QStringLiteral("Fresh title"));
}

// Runs on QCoreApplication, so the test needs no display. The moc output is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstKXNoteServerFolders)
#include "tst_kxnoteserver_folders.moc"
