/*
 * Compares the static lookups of KXNoteEventCatalogue with a hand-written table of 37 rows. The
 * table feeds two tests: entry() runs once per row and looks the id up by area and name, while
 * catalogueHoldsExactlyTheTable() walks the whole catalogue by position. A last test asks for keys
 * that are nearly right and expects empty results. Adding, removing or reordering a catalogue
 * entry therefore means the same edit in the table.
 */
#include "host/ikxsingleton.h"
#include "host/kxappinfo.h"
#include "host/kxmeridian.h"
#include "common/kxnoteeventcatalogue.h"

#include <QtTest>

#include <iterator>

// The notes-area event catalogue: every entry, in order, follows the id rule, and the
// host's usage-event service forms the same full id from the area page and short name.
class tst_KXNoteEventCatalogue : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void entry_data();
    void entry();
    void catalogueHoldsExactlyTheTable();
    void lookupsAreExact();
};

namespace {

// One expected entry. The full id is spelled out although it follows from area and name, so a
// changed prefix or separator shows up against plain text.
struct KXExpected
{
    const char* area;
    int page;
    const char* name;
    const char* fullId;
};

// Row order is part of the expectation, because the catalogue is compared by index. Case counts
// too: "ShareMeEnter" starts with a capital and "myShareEnter" does not.
const KXExpected kExpected[] = {
    {"NoteMain", 14, "mainEnter", "kxVault_NoteMain_mainEnter"},
    {"NoteMain", 14, "newDoc", "kxVault_NoteMain_newDoc"},
    {"NoteMain", 14, "newFolder", "kxVault_NoteMain_newFolder"},
    {"NoteMain", 14, "treeRightNewDoc", "kxVault_NoteMain_treeRightNewDoc"},
    {"NoteMain", 14, "treeRightNewFolder", "kxVault_NoteMain_treeRightNewFolder"},
    {"NoteMain", 14, "treeRightRename", "kxVault_NoteMain_treeRightRename"},
    {"NoteMain", 14, "treeRightDelete", "kxVault_NoteMain_treeRightDelete"},
    {"NoteMain", 14, "treeRightMove", "kxVault_NoteMain_treeRightMove"},
    {"NoteMain", 14, "buttonSearch", "kxVault_NoteMain_buttonSearch"},
    {"NoteMain", 14, "actionTimeSort", "kxVault_NoteMain_actionTimeSort"},
    {"NoteMain", 14, "actionNameSort", "kxVault_NoteMain_actionNameSort"},
    {"NoteMain", 14, "buttonReturn", "kxVault_NoteMain_buttonReturn"},
    {"NoteMain", 14, "rightCreateDoc", "kxVault_NoteMain_rightCreateDoc"},
    {"NoteMain", 14, "rightCreateFolder", "kxVault_NoteMain_rightCreateFolder"},
    {"NoteMain", 14, "rightMove", "kxVault_NoteMain_rightMove"},
    {"NoteMain", 14, "rightDelete", "kxVault_NoteMain_rightDelete"},
    {"NoteMain", 14, "rightFolderRename", "kxVault_NoteMain_rightFolderRename"},
    {"NoteMain", 14, "treeDrag", "kxVault_NoteMain_treeDrag"},
    {"NoteMain", 14, "viewDrag", "kxVault_NoteMain_viewDrag"},
    {"NoteMain", 14, "docListDrag", "kxVault_NoteMain_docListDrag"},
    {"NoteShareMe", 15, "ShareMeEnter", "kxVault_NoteShareMe_ShareMeEnter"},
    {"NoteShareMe", 15, "rightSave", "kxVault_NoteShareMe_rightSave"},
    {"NoteShareMe", 15, "buttonSearch", "kxVault_NoteShareMe_buttonSearch"},
    {"NoteShareMe", 15, "actionTimeSort", "kxVault_NoteShareMe_actionTimeSort"},
    {"NoteShareMe", 15, "actionNameSort", "kxVault_NoteShareMe_actionNameSort"},
    {"NoteShareMe", 15, "viewDrag", "kxVault_NoteShareMe_viewDrag"},
    {"NoteMyShare", 16, "myShareEnter", "kxVault_NoteMyShare_myShareEnter"},
    {"NoteMyShare", 16, "buttonSearch", "kxVault_NoteMyShare_buttonSearch"},
    {"NoteMyShare", 16, "actionTimeSort", "kxVault_NoteMyShare_actionTimeSort"},
    {"NoteMyShare", 16, "actionNameSort", "kxVault_NoteMyShare_actionNameSort"},
    {"NoteTrash", 17, "tarshEnter", "kxVault_NoteTrash_tarshEnter"},
    {"NoteTrash", 17, "rightRestore", "kxVault_NoteTrash_rightRestore"},
    {"NoteTrash", 17, "rightDelete", "kxVault_NoteTrash_rightDelete"},
    {"NoteTrash", 17, "rightClear", "kxVault_NoteTrash_rightClear"},
    {"NoteTrash", 17, "buttonSearch", "kxVault_NoteTrash_buttonSearch"},
    {"NoteTrash", 17, "actionTimeSort", "kxVault_NoteTrash_actionTimeSort"},
    {"NoteTrash", 17, "actionNameSort", "kxVault_NoteTrash_actionNameSort"},
};

} // namespace

// Qt Test calls this once before the other test functions, so the setting is in place before the
// first KxMeridian is created.
void tst_KXNoteEventCatalogue::initTestCase()
{
    // Events stay in memory only.
    IKXSingleton<kxAppInfo>::getInstance()->setAppInfo(kxAppInfo::EventFile, QString());
}

void tst_KXNoteEventCatalogue::entry_data()
{
    QTest::addColumn<QString>("area");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fullId");
    for (const KXExpected& e : kExpected) {
        // The label needs both parts: "buttonSearch" occurs in all four areas, so the name alone
        // would not tell the rows apart.
        QTest::addRow("%s %s", e.area, e.name)
            << QString(e.area) << e.page << QString(e.name) << QString(e.fullId);
    }
}

void tst_KXNoteEventCatalogue::entry()
{
    QFETCH(QString, area);
    QFETCH(int, page);
    QFETCH(QString, name);
    QFETCH(QString, fullId);
    // Checks the table row itself first, so a typing slip there is not taken for a catalogue
    // error.
    QCOMPARE(fullId, "kxVault_" + area + "_" + name);
    QCOMPARE(KXNoteEventCatalogue::fullId(area, name), fullId);
    QCOMPARE(KXNoteEventCatalogue::pageOfArea(area), page);

    // The service gets the page and the short name but not the area, so the page has to be set
    // before send() for the id to come out right.
    KxMeridian meridian;
    meridian.setCurrentPage(page);
    meridian.send(name, QString(), false);
    // With nothing recorded, value(0) gives a default event, so the test fails on the comparison
    // and does not read out of range.
    QCOMPARE(meridian.recentEvents().value(0).fullId, fullId);
}

void tst_KXNoteEventCatalogue::catalogueHoldsExactlyTheTable()
{
    const QList<KXNoteEventCatalogue::Entry> entries = KXNoteEventCatalogue::entries();
    // Has to precede the loop: QCOMPARE leaves the function on a mismatch, which keeps i inside
    // kExpected if the catalogue is longer.
    QCOMPARE(entries.size(), int(std::size(kExpected)));
    for (int i = 0; i < entries.size(); ++i) {
        const KXNoteEventCatalogue::Entry& got = entries.at(i);
        QCOMPARE(got.area, QString(kExpected[i].area));
        QCOMPARE(got.page, kExpected[i].page);
        QCOMPARE(got.name, QString(kExpected[i].name));
        QCOMPARE(got.fullId, QString(kExpected[i].fullId));
    }
    QCOMPARE(KXNoteEventCatalogue::areas(),
             QStringList({"NoteMain", "NoteShareMe", "NoteMyShare", "NoteTrash"}));
    QCOMPARE(KXNoteEventCatalogue::entries("NoteTrash").size(), 7);
}

void tst_KXNoteEventCatalogue::lookupsAreExact()
{
    QCOMPARE(KXNoteEventCatalogue::fullId("NoteMain", "MainEnter"), QString());
    // "viewDrag" exists under NoteMain and NoteShareMe, so a lookup that ignored the area would
    // find it.
    QCOMPARE(KXNoteEventCatalogue::fullId("NoteMyShare", "viewDrag"), QString());
    QCOMPARE(KXNoteEventCatalogue::fullId("NoteOther", "buttonSearch"), QString());
    // 0 means an unknown area; the real pages run from 14 to 17, so the two cannot be confused.
    QCOMPARE(KXNoteEventCatalogue::pageOfArea("notemain"), 0);
    QVERIFY(KXNoteEventCatalogue::entries("NoteOther").isEmpty());
}

QTEST_GUILESS_MAIN(tst_KXNoteEventCatalogue)
#include "tst_kxnoteeventcatalogue.moc"
