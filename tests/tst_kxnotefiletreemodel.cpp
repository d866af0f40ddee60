/*
 * Checks KXNoteFileTreeModel by changing it and comparing the resulting rows, records and signals.
 * QtTest calls init() before each test function, and again for each data row, so a case starts
 * from a fresh fixture and may change m_model freely. The fixture is built in two stages: area
 * roots inside a model reset, then folders through notifying inserts. Tests address nodes by id
 * through row() and look them up again after a move, because plain model indexes do not follow
 * moved rows. testerWhileChanging() uses a model of its own, so that it is watched from empty.
 */
#include "tree/kxnotefiletreemodel.h"
#include "tree/kxnotetreenode.h"
#include "tests/support/kxtestfolders.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

using KXTestFolders::folder;
using KXTestFolders::folders;

// The folder tree model: identity look-ups, the notifying and silent inserts, rename,
// move and remove, and the area-root icons.
//
// Fixture tree (top level, then the folders below the My Notes root "R"):
//   R "My Notes"          sharedRoot   myShareRoot   trashRoot
//   ├─ A ─ A1 ─ A11
//   │    └ A2
//   └─ B ─ B1
class tst_KXNoteFileTreeModel : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void structure();
    void testerWhileChanging();
    void append_data();
    void append();
    void rename_data();
    void rename();
    void move_data();
    void move();
    void removeDropsSubtree();
    void findIndex_data();
    void findIndex();
    void laterDuplicateWins();
    void setNodeName();
    void areaIcons();

private:
    // Searches from the first top-level row, so it reaches R and what lies below it but not the
    // other area roots. An empty or unknown id gives an invalid index, which the move cases use as
    // a missing source or target.
    QModelIndex row(const QString& sID) const { return m_model->findIndex(m_model->index(0, 0), sID); }
    // Goes through nodeId(), so a node whose id was taken over by a later duplicate gives an empty
    // string.
    QString idAt(const QModelIndex& index) const { return m_model->nodeId(m_model->nodeOf(index)); }
    static void fillAreas(KXNoteFileTreeModel* model);
    static void fillFolders(KXNoteFileTreeModel* model);

    // Created without a parent in init() and deleted in cleanup(); indexes and node pointers taken
    // from it must not outlive one run.
    KXNoteFileTreeModel* m_model = nullptr;
};

// addRecordsById() sends no rowsInserted, so the roots are added inside a reset; otherwise an
// attached view or tester would not learn of them. The order fixes the top-level rows the tests
// use: 0 is R, 1 sharedRoot, 2 myShareRoot, 3 trashRoot.
void tst_KXNoteFileTreeModel::fillAreas(KXNoteFileTreeModel* model)
{
    model->setMyNotesRootId("R");
    model->beginResetModel();
    model->addRecordsById("superRoot", folder("R", "My Notes"));
    model->addRecordsById("superRoot", folder("sharedRoot", "Shared To Me"));
    model->addRecordsById("superRoot", folder("myShareRoot", "My Share"));
    model->addRecordsById("superRoot", folder("trashRoot", "Recycle Bin"));
    model->endResetModel();
}

void tst_KXNoteFileTreeModel::fillFolders(KXNoteFileTreeModel* model)
{
    // In the order the loader delivers them: breadth first.
    model->appendRecords("R", folders("R", {"A", "B"}));
    // A must be in the tree before A1 and A2 can go below it, and A1 before A11. appendRecords()
    // drops a batch whose folder it does not find, so another order would lose folders.
    model->appendRecords("A", folders("A", {"A1", "A2"}));
    model->appendRecords("B", folders("B", {"B1"}));
    model->appendRecords("A1", folders("A1", {"A11"}));
}

void tst_KXNoteFileTreeModel::init()
{
    m_model = new KXNoteFileTreeModel;
    fillAreas(m_model);
    fillFolders(m_model);
}

void tst_KXNoteFileTreeModel::cleanup()
{
    delete m_model;
    m_model = nullptr;
}

void tst_KXNoteFileTreeModel::structure()
{
    QCOMPARE(m_model->rowCount(), 4);
    QCOMPARE(m_model->columnCount(), 1);
    const QModelIndex a = row("A");
    QCOMPARE(m_model->columnCount(a), 1);
    QVERIFY(!m_model->index(0, 1, a).isValid());
    QVERIFY(!m_model->parent(m_model->index(2, 0)).isValid());
    QCOMPARE(a.parent(), m_model->index(0, 0));
    QCOMPARE(row("B").row(), 1);
    QCOMPARE(row("A2").parent(), a);
    QCOMPARE(row("A2").row(), 1);
    QCOMPARE(m_model->data(a).toString(), QString("Folder A"));
    // The invalid index has no folder behind it, so data() has to answer with an empty QVariant
    // instead of reaching for a record.
    for (int role : {int(Qt::DisplayRole), int(Qt::EditRole), int(Qt::DecorationRole), int(Qt::ToolTipRole)})
        QVERIFY(!m_model->data(QModelIndex(), role).isValid());
    QVERIFY(!m_model->data(a, Qt::ToolTipRole).isValid());
    QVERIFY(!m_model->headerData(0, Qt::Horizontal).isValid());
    QVERIFY(m_model->flags(a) & Qt::ItemIsEditable);
    QCOMPARE(m_model->flags(QModelIndex()), Qt::NoItemFlags);
}

// Runs inserts, renames, moves and removals under Qt's model checker, which follows the model's
// signals. In Fatal mode an inconsistency aborts the whole test program instead of failing one
// compare.
void tst_KXNoteFileTreeModel::testerWhileChanging()
{
    KXNoteFileTreeModel model;
    // Attached while the model is still empty, so that the reset and the inserts below are checked
    // too.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    fillAreas(&model);
    fillFolders(&model);
    const QModelIndex root = model.index(0, 0);
    QVERIFY(model.setData(model.findIndex(root, "A1"), "Renamed"));
    model.setNodeName("B1", "Also renamed");
    QVERIFY(model.moveNode("A1", model.findIndex(root, "B")));
    QVERIFY(model.moveNode("A2", root));
    // A1 now sits below B and took A11 with it, so this move would make B its own ancestor and is
    // refused.
    QVERIFY(!model.moveNode("B", model.findIndex(root, "A11")));
    model.appendRecords("A11", folders("A11", {"X", "Y"}));
    const QModelIndex b = model.findIndex(root, "B");
    // B holds B1 and A1 by now, so this is row 1; A11, X and Y go with it.
    QVERIFY(model.removeNode(model.findIndex(root, "A1").row(), b));
    // Moving A2 up left the root with A, B and A2. Row 0 is A, so two children remain.
    QVERIFY(model.removeNode(0, root));
    QCOMPARE(model.rowCount(root), 2);
}

// Notifying inserts go only below folders of the first top-level row's subtree; the
// silent insert goes below whatever is registered under the id.
void tst_KXNoteFileTreeModel::append_data()
{
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QString>("parentId");
    QTest::addColumn<bool>("inserted");
    QTest::newRow("below the root") << false << "R" << true;
    QTest::newRow("below a nested folder") << false << "A11" << true;
    QTest::newRow("below another area root") << false << "sharedRoot" << false;
    QTest::newRow("unknown folder") << false << "nope" << false;
    QTest::newRow("silent at the top") << true << "superRoot" << true;
    QTest::newRow("silent below a folder") << true << "A" << true;
    QTest::newRow("silent unknown id") << true << "nope" << false;
}

void tst_KXNoteFileTreeModel::append()
{
    QFETCH(bool, silent);
    QFETCH(QString, parentId);
    QFETCH(bool, inserted);
    QSignalSpy inserts(m_model, &QAbstractItemModel::rowsInserted);
    // For superRoot the parent stays invalid, which is the top level itself. sharedRoot is
    // searched from row 1, since findIndex() looks no further than the subtree it starts in.
    const QModelIndex parent = parentId == "superRoot" ? QModelIndex()
                             : m_model->findIndex(m_model->index(parentId == "sharedRoot" ? 1 : 0, 0), parentId);
    // The unknown id also gives an invalid parent, so here this counts the four top-level rows.
    // The condition before the later row count compare keeps that case out.
    const int before = m_model->rowCount(parent);
    const auto records = folders(parentId, {"N1", "N2"});
    if (silent)
        m_model->addRecordsById(parentId, records);
    else
        m_model->appendRecords(parentId, records);

    // Two records in one call must give one rowsInserted, not one per record; a silent insert
    // gives none even when it succeeds.
    QCOMPARE(inserts.count(), inserted && !silent ? 1 : 0);
    if (inserts.count()) {
        // The signal's arguments are parent, first row and last row. Below R, which already holds
        // A and B, the two new records report 2 and 3.
        QCOMPARE(inserts.at(0).at(0).toModelIndex(), parent);
        QCOMPARE(inserts.at(0).at(1).toInt(), before);
        QCOMPARE(inserts.at(0).at(2).toInt(), before + 1);
    }
    if (parent.isValid() || parentId == "superRoot")
        QCOMPARE(m_model->rowCount(parent), before + (inserted ? 2 : 0));
    QCOMPARE(m_model->isInside("N2", "superRoot"), inserted);
    if (inserted) {
        const QModelIndex n2 = m_model->index(before + 1, 0, parent);
        QCOMPARE(idAt(n2), QString("N2"));
        QCOMPARE(n2.data().toString(), QString("Folder N2"));
    }
}

// The value goes to setData() as typed. "stored" is the name in the record afterwards, and
// "emitted" stands for both the return value and the beginSetName signal.
void tst_KXNoteFileTreeModel::rename_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("emitted");
    QTest::newRow("new name") << "Plans" << "Plans" << true;
    QTest::newRow("trimmed") << "  Plans 2024 \t" << "Plans 2024" << true;
    QTest::newRow("spaces only") << "   " << "Folder A" << false;
    QTest::newRow("empty") << "" << "Folder A" << false;
    QTest::newRow("unchanged") << "Folder A" << "Folder A" << false;
    // The comparison with the old name comes after trimming, so added spaces alone are no edit.
    QTest::newRow("unchanged after trimming") << " Folder A " << "Folder A" << false;
    QTest::newRow("hostile text") << "a/b?c&d#e%f'\"" << "a/b?c&d#e%f'\"" << true;
}

void tst_KXNoteFileTreeModel::rename()
{
    QFETCH(QString, value);
    QFETCH(QString, stored);
    QFETCH(bool, emitted);
    QSignalSpy names(m_model, &KXNoteFileTreeModel::beginSetName);
    const QModelIndex a = row("A");
    QCOMPARE(m_model->setData(a, value), emitted);
    QCOMPARE(m_model->nodeOf(a)->record()->stringValue("name"), stored);
    // The signal carries the id and the trimmed name, not the typed text: "A" and "Plans 2024" for
    // the "trimmed" row.
    QCOMPARE(names.count(), emitted ? 1 : 0);
    if (emitted)
        QCOMPARE(names.at(0), QVariantList({"A", stored}));
    QVERIFY(!m_model->setData(QModelIndex(), "x"));
}

void tst_KXNoteFileTreeModel::move_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("moved");
    QTest::newRow("folder into a sibling") << "A" << "B" << true;
    QTest::newRow("nested folder up to the root") << "A11" << "R" << true;
    // A move puts the folder behind the target's last child. A1 thus goes from row 0 to row 1 of
    // A, while A2 and B1 are already last in their folders and their moves are refused.
    QTest::newRow("first child to the end of its folder") << "A1" << "A" << true;
    QTest::newRow("last child into its own folder") << "A2" << "A" << false;
    QTest::newRow("only child into its own folder") << "B1" << "B" << false;
    // A folder may not go into itself or below itself at any depth, as this would cut its subtree
    // off from the root.
    QTest::newRow("into itself") << "A" << "A" << false;
    QTest::newRow("into its child") << "A" << "A1" << false;
    QTest::newRow("into a deeper descendant") << "A" << "A11" << false;
    QTest::newRow("the root into a folder") << "R" << "B" << false;
    QTest::newRow("unknown folder") << "nope" << "B" << false;
    QTest::newRow("empty id") << "" << "B" << false;
    QTest::newRow("no target") << "A" << "" << false;
}

void tst_KXNoteFileTreeModel::move()
{
    QFETCH(QString, id);
    QFETCH(QString, target);
    QFETCH(bool, moved);
    const QModelIndex source = row(id);
    const QModelIndex oldParent = source.parent();
    const int oldCount = m_model->rowCount(oldParent);
    // Read before the move, because a successful one rewrites the record's parent field.
    const QString oldRecordParent = source.isValid() ? m_model->nodeOf(source)->record()->stringValue("parent") : QString();
    QSignalSpy moves(m_model, &QAbstractItemModel::rowsMoved);

    QCOMPARE(m_model->moveNode(id, row(target)), moved);

    QCOMPARE(moves.count(), moved ? 1 : 0);
    // A refused move must leave both the tree position and the record as they were. An id without
    // a folder has no position to compare, so its checks end with the return value and the signal
    // count.
    if (!moved) {
        if (source.isValid()) {
            QCOMPARE(row(id).parent(), oldParent);
            QCOMPARE(m_model->rowCount(oldParent), oldCount);
            QCOMPARE(m_model->nodeOf(row(id))->record()->stringValue("parent"), oldRecordParent);
        }
        return;
    }
    // The old index still holds the former row and parent, so the folder is looked up again by id.
    const QModelIndex now = row(id);
    QCOMPARE(now.parent(), row(target));
    QCOMPARE(now.row(), m_model->rowCount(row(target)) - 1);
    // The record's parent field and the node's parent pointer have to agree with the model index;
    // updating one of them alone fails here.
    QCOMPARE(m_model->nodeOf(now)->record()->stringValue("parent"), target);
    QCOMPARE(m_model->nodeOf(now)->parentNode(), m_model->nodeOf(row(target)));
}

void tst_KXNoteFileTreeModel::removeDropsSubtree()
{
    QSignalSpy removes(m_model, &QAbstractItemModel::rowsRemoved);
    // A top-level row cannot be removed, and A has just rows 0 and 1. Neither refusal may send a
    // signal.
    QVERIFY(!m_model->removeNode(0, QModelIndex()));
    QVERIFY(!m_model->removeNode(5, row("A")));
    QCOMPARE(removes.count(), 0);

    // Row 0 of A is A1, which takes A11 along under a single rowsRemoved. A2 then moves up to row
    // 0.
    QVERIFY(m_model->removeNode(0, row("A")));
    QCOMPARE(removes.count(), 1);
    QCOMPARE(m_model->rowCount(row("A")), 1);
    // The ids of the folder and of its descendant must both vanish from findIndex() and
    // isInside(); a leftover entry would lead to a node no longer in the tree.
    for (const char* gone : {"A1", "A11"}) {
        QVERIFY(!row(gone).isValid());
        QVERIFY(!m_model->isInside(gone, "superRoot"));
    }
    // Batches for a removed folder find no row.
    m_model->appendRecords("A1", folders("A1", {"late"}));
    QVERIFY(!row("late").isValid());
    QCOMPARE(idAt(m_model->index(0, 0, row("A"))), QString("A2"));
}

void tst_KXNoteFileTreeModel::findIndex_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("found");
    QTest::newRow("start itself") << "A" << "A" << true;
    QTest::newRow("child") << "A" << "A1" << true;
    QTest::newRow("deep below") << "R" << "A11" << true;
    QTest::newRow("sibling subtree") << "A" << "B1" << false;
    QTest::newRow("above start") << "A1" << "A" << false;
    QTest::newRow("another area root") << "sharedRoot" << "A" << false;
    QTest::newRow("area root from the first row") << "R" << "trashRoot" << false;
    // superRoot is accepted as an id by addRecordsById() and isInside(), but it has no row, so no
    // index can be returned for it.
    QTest::newRow("invisible root") << "R" << "superRoot" << false;
    QTest::newRow("empty id") << "R" << "" << false;
    QTest::newRow("unknown id") << "R" << "nope" << false;
    QTest::newRow("invalid start") << "" << "A" << false;
}

void tst_KXNoteFileTreeModel::findIndex()
{
    QFETCH(QString, start);
    QFETCH(QString, id);
    QFETCH(bool, found);
    QModelIndex startIndex;
    // Each top-level row is tried, because a search stays inside its own area. An empty start
    // skips the loop and leaves the index invalid for the "invalid start" row.
    for (int i = 0; i < m_model->rowCount() && !start.isEmpty(); ++i) {
        const QModelIndex top = m_model->index(i, 0);
        const QModelIndex hit = m_model->findIndex(top, start);
        if (hit.isValid())
            startIndex = hit;
    }
    // Without this check a start missing from the fixture would let the not-found rows pass for
    // the wrong reason.
    QCOMPARE(startIndex.isValid(), !start.isEmpty());
    const QModelIndex result = m_model->findIndex(startIndex, id);
    QCOMPARE(result.isValid(), found);
    if (found) {
        QCOMPARE(idAt(result), id);
        QCOMPARE(result.column(), 0);
        QCOMPARE(m_model->index(result.row(), 0, result.parent()), result);
    }
}

// A second node with an id already in the tree takes the id over; the first one can
// no longer be found by it.
void tst_KXNoteFileTreeModel::laterDuplicateWins()
{
    // Remains usable after the insert, since the new row goes below B1 and shifts neither A nor R.
    const QModelIndex firstA = row("A");
    m_model->appendRecords("B1", folders("B1", {"A"}));
    const QModelIndex hit = row("A");
    QCOMPARE(hit.parent(), row("B1"));
    QVERIFY(m_model->nodeId(m_model->nodeOf(firstA)).isEmpty());
    // Even a search that starts at the old node no longer matches it, unlike the "start itself"
    // case. Its children keep their ids and are still found from it.
    QVERIFY(!m_model->findIndex(firstA, "A").isValid());
    QVERIFY(m_model->findIndex(firstA, "A1").isValid());
    QVERIFY(m_model->nodeId(nullptr).isEmpty());
}

// setNodeName() tells views through dataChanged but does not send beginSetName, which setData()
// does. Ids without a row, superRoot among them, change nothing, so the count stays at one.
void tst_KXNoteFileTreeModel::setNodeName()
{
    QSignalSpy changes(m_model, &QAbstractItemModel::dataChanged);
    QSignalSpy names(m_model, &KXNoteFileTreeModel::beginSetName);
    m_model->setNodeName("A11", "Deep");
    QCOMPARE(row("A11").data().toString(), QString("Deep"));
    QCOMPARE(changes.count(), 1);
    m_model->setNodeName("nope", "x");
    m_model->setNodeName("", "x");
    m_model->setNodeName("superRoot", "x");
    QCOMPARE(changes.count(), 1);
    QCOMPARE(names.count(), 0);
}

void tst_KXNoteFileTreeModel::areaIcons()
{
    if (!QFile::exists(":/ui/tree_doc.png") || !QFile::exists(":/ui/ico/folder.png"))
        QSKIP("the interface resources are not built into this library");
    const QModelIndex myNotes = m_model->index(0, 0);
    const QPixmap normal = myNotes.data(Qt::DecorationRole).value<QPixmap>();
    m_model->setSelectedIndex(myNotes);
    const QPixmap selected = myNotes.data(Qt::DecorationRole).value<QPixmap>();
    QVERIFY(!normal.isNull() && !selected.isNull());
    QVERIFY(normal.cacheKey() != selected.cacheKey());
    QVERIFY(qMax(normal.width(), normal.height()) <= 22);
    m_model->setSelectedIndex(m_model->index(1, 0));
    // The cache key identifies the pixmap's data, so selecting another row must bring back the
    // very same pixmap; one built anew would have a different key.
    QCOMPARE(myNotes.data(Qt::DecorationRole).value<QPixmap>().cacheKey(), normal.cacheKey());

    const QPixmap folderIcon = row("A").data(Qt::DecorationRole).value<QPixmap>();
    // Unlike the My Notes root, an ordinary folder keeps its icon when selected.
    m_model->setSelectedIndex(row("A"));
    QCOMPARE(folderIcon.size(), QSize(20, 20));
    QCOMPARE(row("A").data(Qt::DecorationRole).value<QPixmap>().cacheKey(), folderIcon.cacheKey());
}

// Starts a GUI application, which the pixmaps in areaIcons() need.
QTEST_MAIN(tst_KXNoteFileTreeModel)
#include "tst_kxnotefiletreemodel.moc"
