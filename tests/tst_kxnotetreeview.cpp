/*
 * Sends made-up drag events and mouse clicks to the tree's viewport and watches the drop signals,
 * the recorded usage events and the current row. For each test row init() builds a new view over a
 * small tree and expands it, so that the folders have a place on screen to aim at. centreOf()
 * turns an id into a point, dragAndDrop() plays enter, move and drop there, and the signal spies
 * show the outcome. The usage recorder is shared by the process and is therefore cleared as the
 * last step of init().
 */
#include "host/ikxsingleton.h"
#include "host/kxmeridian.h"
#include "common/kxnotedragformats.h"
#include "tree/kxnotefiletreemodel.h"
#include "tree/kxnotetreeview.h"
#include "tests/support/kxtestfolders.h"

#include <QMimeData>
#include <QSignalSpy>
#include <QtTest>

using KXTestFolders::folder;
using KXTestFolders::folders;

// Drops on the navigation tree: each drag format becomes its own signal with the
// dragged id and the target row's id; anything else is refused or ignored.
class tst_KXNoteTreeView : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void drop_data();
    void drop();
    void dropOnEmptySpaceDoesNothing();
    void dragEnter_data();
    void dragEnter();
    void rightClickKeepsCurrentRow();

private:
    QPoint centreOf(const QString& sID) const;
    bool dragAndDrop(const QMimeData& mime, const QPoint& pos) const;
    static QStringList treeDragEvents();

    KXNoteTreeView* m_view = nullptr;
    // A child of the view, so deleting the view in cleanup() deletes the model as well.
    KXNoteFileTreeModel* m_model = nullptr;
};

void tst_KXNoteTreeView::init()
{
    m_view = new KXNoteTreeView;
    m_model = new KXNoteFileTreeModel(m_view);
    m_model->setMyNotesRootId("R");
    m_model->beginResetModel();
    // The order fixes the row numbers that tests rely on: "R" is row 0 and the parent of A and B,
    // and "trashRoot" is row 3, the last at the top level.
    m_model->addRecordsById("superRoot", folder("R", "My Notes"));
    m_model->addRecordsById("superRoot", folder("sharedRoot", "Shared To Me"));
    m_model->addRecordsById("superRoot", folder("myShareRoot", "My Share"));
    m_model->addRecordsById("superRoot", folder("trashRoot", "Recycle Bin"));
    m_model->endResetModel();
    m_model->appendRecords("R", folders("R", {"A", "B"}));
    // This id is full of characters that are special in addresses; it must come out of the drop
    // signal unchanged.
    m_model->appendRecords("A", folders("A", {"A/1?x&y#%"}));
    m_view->setModel(m_model);
    m_view->setHeaderHidden(true);
    m_view->resize(300, 600);
    // A row inside a closed branch has an empty rectangle, and centreOf() could not point at it.
    // The model has to be set first, or there would be nothing to expand.
    m_view->expandAll();
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
    // Drops whatever was recorded during the setup, since drop() compares the whole list of
    // events.
    IKXSingleton<KxMeridian>::getInstance()->clearRecent();
}

void tst_KXNoteTreeView::cleanup()
{
    delete m_view;
    m_view = nullptr;
}

// Searches from each top-level row in turn; the top-level row itself counts as a hit, as the ids
// "R" and "trashRoot" need. An unknown id gives (-1, -1), which lies outside the viewport, so the
// drop then misses every row.
QPoint tst_KXNoteTreeView::centreOf(const QString& sID) const
{
    for (int i = 0; i < m_model->rowCount(); ++i) {
        const QModelIndex hit = m_model->findIndex(m_model->index(i, 0), sID);
        if (hit.isValid())
            return m_view->visualRect(hit).center();
    }
    return QPoint(-1, -1);
}

// Enter, move and drop at pos as the drag manager delivers them: the drop reaches
// only a widget that accepted the enter. Returns whether the enter was accepted.
bool tst_KXNoteTreeView::dragAndDrop(const QMimeData& mime, const QPoint& pos) const
{
    // QApplication remembers the widget that accepted the enter and passes move and drop on to it.
    // All three events can therefore be sent without a condition: after a refused enter the other
    // two go nowhere.
    QDragEnterEvent enter(pos, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_view->viewport(), &enter);
    QDragMoveEvent move(pos, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_view->viewport(), &move);
    QDropEvent drop(pos, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_view->viewport(), &drop);
    // Tells about the enter alone. A drop on empty space also returns true, although nothing comes
    // of it.
    return enter.isAccepted();
}

QStringList tst_KXNoteTreeView::treeDragEvents()
{
    QStringList names;
    // Joins name and flag into one text, for example "treeDrag/0", so that a whole list can be
    // compared at once.
    for (const KXUsageEvent& e : IKXSingleton<KxMeridian>::getInstance()->recentEvents())
        names << QString("%1/%2").arg(e.name).arg(e.flag);
    return names;
}

void tst_KXNoteTreeView::drop_data()
{
    QTest::addColumn<QStringList>("formats");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("signal"); // 0 tree, 1 file, 2 share
    QTest::newRow("tree row on a folder") << QStringList{KXNoteDragFormats::TreeMove} << "B" << "A" << 0;
    // The view passes on a row dropped on itself, and one dropped on an area root, like other
    // drops; it does not judge whether the move makes sense.
    QTest::newRow("tree row on itself") << QStringList{KXNoteDragFormats::TreeMove} << "A" << "A" << 0;
    QTest::newRow("tree row on an area root") << QStringList{KXNoteDragFormats::TreeMove} << "A" << "trashRoot" << 0;
    QTest::newRow("list note on a folder") << QStringList{KXNoteDragFormats::FileMove} << "note-7" << "A/1?x&y#%" << 1;
    QTest::newRow("list item on the root") << QStringList{KXNoteDragFormats::FileMove} << "note-ü" << "R" << 1;
    QTest::newRow("shared item on a folder") << QStringList{KXNoteDragFormats::ShareMove} << "page-3" << "B" << 2;
    // The formats are added in reverse order of precedence, so taking the first one found would
    // choose the share format and fail.
    QTest::newRow("tree wins over file") << QStringList{KXNoteDragFormats::ShareMove, KXNoteDragFormats::FileMove,
                                                        KXNoteDragFormats::TreeMove} << "A" << "B" << 0;
    QTest::newRow("file wins over share") << QStringList{KXNoteDragFormats::ShareMove, KXNoteDragFormats::FileMove}
                                          << "n" << "B" << 1;
}

void tst_KXNoteTreeView::drop()
{
    QFETCH(QStringList, formats);
    QFETCH(QString, id);
    QFETCH(QString, target);
    QFETCH(int, signal);
    QSignalSpy tree(m_view, &KXNoteTreeView::dropFromTree);
    QSignalSpy file(m_view, &KXNoteTreeView::dropFromFile);
    QSignalSpy share(m_view, &KXNoteTreeView::dropFromShare);
    // The order must match the numbers in the "signal" column, which is used as the index here.
    QSignalSpy* spies[] = {&tree, &file, &share};

    QMimeData mime;
    // Each format carries the same id, so the signal that fires is what shows which format was
    // chosen.
    for (const QString& format : formats)
        mime.setData(format, id.toUtf8());
    QVERIFY(dragAndDrop(mime, centreOf(target)));

    for (int i = 0; i < 3; ++i)
        QCOMPARE(spies[i]->count(), i == signal ? 1 : 0);
    // The dragged id comes first, then the id of the row under the pointer.
    QCOMPARE(spies[signal]->at(0), QVariantList({id, target}));
    QCOMPARE(treeDragEvents(), QStringList{"treeDrag/0"});
    // The view just reports the drop. "R" keeps its two children, so no row was moved or removed
    // in the model.
    QCOMPARE(m_model->rowCount(m_model->index(0, 0)), 2);
}

void tst_KXNoteTreeView::dropOnEmptySpaceDoesNothing()
{
    QSignalSpy tree(m_view, &KXNoteTreeView::dropFromTree);
    QMimeData mime;
    mime.setData(KXNoteDragFormats::TreeMove, "A");
    // 40 pixels under the last top-level row; the next check makes sure that no row reaches there.
    const QPoint below(10, m_view->visualRect(m_model->index(3, 0)).bottom() + 40);
    QVERIFY(!m_view->indexAt(below).isValid());
    // The enter is judged by format, not by position, so it is accepted here too; it is the drop
    // that finds no row and stays silent.
    QVERIFY(dragAndDrop(mime, below));
    QCOMPARE(tree.count(), 0);
    QVERIFY(treeDragEvents().isEmpty());
}

void tst_KXNoteTreeView::dragEnter_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("tree row") << KXNoteDragFormats::TreeMove << true;
    QTest::newRow("list item") << KXNoteDragFormats::FileMove << true;
    QTest::newRow("shared item") << KXNoteDragFormats::ShareMove << true;
    QTest::newRow("plain text") << "text/plain" << false;
    QTest::newRow("urls") << "text/uri-list" << false;
    // A name that merely resembles a drag format must not be enough.
    QTest::newRow("look-alike name") << "PlainText/treemove" << false;
}

void tst_KXNoteTreeView::dragEnter()
{
    QFETCH(QString, format);
    QFETCH(bool, accepted);
    QSignalSpy tree(m_view, &KXNoteTreeView::dropFromTree);
    QSignalSpy file(m_view, &KXNoteTreeView::dropFromFile);
    QSignalSpy share(m_view, &KXNoteTreeView::dropFromShare);
    QMimeData mime;
    mime.setData(format, "A");
    QCOMPARE(dragAndDrop(mime, centreOf("B")), accepted);
    // A refused format must give no signal of any kind, and the next check expects no usage event
    // for it either.
    QCOMPARE(tree.count() + file.count() + share.count(), accepted ? 1 : 0);
    QCOMPARE(treeDragEvents().size(), accepted ? 1 : 0);
}

void tst_KXNoteTreeView::rightClickKeepsCurrentRow()
{
    const QModelIndex b = m_model->findIndex(m_model->index(0, 0), "B");
    m_view->setCurrentIndex(m_model->index(0, 0));
    QTest::mouseClick(m_view->viewport(), Qt::RightButton, Qt::NoModifier, m_view->visualRect(b).center());
    QCOMPARE(m_view->currentIndex(), m_model->index(0, 0));
    // The left click at the same point does change the row. This shows that the right click really
    // hit B and was not just aimed beside it.
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, m_view->visualRect(b).center());
    QCOMPARE(m_view->currentIndex(), b);
}

// Widgets need a full QApplication, so the variant without a user interface would not do here.
QTEST_MAIN(tst_KXNoteTreeView)
#include "tst_kxnotetreeview.moc"
