/*
 * Starts drags of folder rows and reports drops on rows as signals. A left press stores its
 * position, and mouseMoveEvent measures from there until the pointer has gone far enough to start
 * a drag that carries a folder id as UTF-8 text. On a drop, the position of the first known format
 * in the format list selects the signal to emit.
 */
#include "tree/kxnotetreeview.h"

#include "host/ikxsingleton.h"
#include "host/kxmeridian.h"
#include "common/kxnotedragformats.h"
#include "tree/kxnotefilemodel.h"
#include "tree/kxnotetreenode.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>

namespace {
// One type for all three signals, so dropEvent can pick one from a table by index.
typedef void (KXNoteTreeView::*KXDropSignal)(QString, QString);
// Drop signals in the order of KXNoteDragFormats::All.
const KXDropSignal kDropSignals[] = {&KXNoteTreeView::dropFromTree, &KXNoteTreeView::dropFromFile,
                                     &KXNoteTreeView::dropFromShare};
} // namespace

KXNoteTreeView::KXNoteTreeView(QWidget* parent)
    : QTreeView(parent)
{
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDragEnabled(true);
    setDropIndicatorShown(true);
    const QPixmap folder(QStringLiteral(":/ui/ico/folder.png"));
    if (!folder.isNull())
        m_dragPixmap = folder.scaled(30, 30, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void KXNoteTreeView::mousePressEvent(QMouseEvent* e)
{
    // A right click leaves the current row alone: the context menu works on the row
    // under the pointer.
    if (e->button() == Qt::RightButton)
        return;
    QTreeView::mousePressEvent(e);
    if (e->button() == Qt::LeftButton)
        m_pressPos = e->pos();
}

void KXNoteTreeView::mouseMoveEvent(QMouseEvent* e)
{
    QTreeView::mouseMoveEvent(e);
    // A press on empty space below the rows starts no drag, even when the pointer then moves over
    // a row.
    if (!(e->buttons() & Qt::LeftButton) || !indexAt(m_pressPos).isValid())
        return;
    // Keeps a slightly shaky click from becoming a drag: with a start distance of 10, a move of 6
    // right and 3 down adds up to 9 and is ignored.
    if ((e->pos() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    QString sID;
    if (!recordIdAt(indexAt(e->pos()), sID))
        return;
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(KXNoteDragFormats::TreeMove), sID.toUtf8());
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(m_dragPixmap);
    drag->setHotSpot(QPoint(0, 0));
    // exec returns only when the drag is over, so the code after it runs after the drop or the
    // cancel. The drag object owns the mime data.
    drag->exec(Qt::MoveAction);
    // The drag swallowed the release; end the press state by hand.
    mouseReleaseEvent(e);
}

void KXNoteTreeView::dragEnterEvent(QDragEnterEvent* e)
{
    // A negative result means that none of the known formats is present, and the proposed action
    // is then not accepted here.
    if (KXNoteDragFormats::firstFormat(e->mimeData()) >= 0)
        e->acceptProposedAction();
    update();
}

void KXNoteTreeView::dragMoveEvent(QDragMoveEvent* e)
{
    e->acceptProposedAction();
}

void KXNoteTreeView::dropEvent(QDropEvent* e)
{
    const QModelIndex target = indexAt(e->pos());
    // A drop beside the rows emits no signal and sends no treeDrag message.
    if (!target.isValid())
        return;
    QString sDID;
    const int format = KXNoteDragFormats::firstFormat(e->mimeData());
    // Format 0 emits dropFromTree, 1 dropFromFile and 2 dropFromShare, so a new format needs its
    // entry at the same position in kDropSignals. The dragged id goes first, the target row's id
    // second.
    if (recordIdAt(target, sDID) && format >= 0)
        emit (this->*kDropSignals[format])(KXNoteDragFormats::draggedId(e->mimeData(), format), sDID);
    IKXSingleton<KxMeridian>::getInstance()->send(QStringLiteral("treeDrag"), QString(), false);
    QAbstractItemView::dropEvent(e);
}

bool KXNoteTreeView::recordIdAt(const QModelIndex& index, QString& sID) const
{
    // With a different kind of model set on the view the cast gives null, so this returns false
    // and neither a drag nor a drop signal follows.
    auto* fileModel = qobject_cast<KXNoteFileModel*>(model());
    KXNoteTreeNode* node = fileModel ? fileModel->nodeOf(index) : nullptr;
    std::shared_ptr<IKXRecord> record = node ? node->record() : nullptr;
    if (!record)
        return false;
    sID = record->stringValue(QStringLiteral("id"));
    return true;
}
