/*
 * Runs drag and drop for a list whose rows may be folders. A left press stores its position, a
 * move far enough from it starts a drag carrying the row's id under the list's drag format, and a
 * drop on a folder row decodes that id and emits it with the folder's own. Data in another format
 * takes the base class's path on a drop.
 */
#include "views/kxnotedraglistview.h"

#include "host/kxmeridian.h"
#include "host/ikxsingleton.h"
#include "common/kxnoteeventcatalogue.h"
#include "views/kxnoteproxymodel.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

namespace {

QPixmap notePixmap(int nSide)
{
    QPixmap pixmap(nSide, nSide);
    // A new pixmap has undefined content, so it is cleared first; if the picture can't be loaded,
    // the result is a fully transparent square.
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/ui/ico/notes.svg"));
    if (renderer.isValid()) {
        QPainter painter(&pixmap);
        renderer.render(&painter);
    }
    return pixmap;
}

} // namespace

KXNoteDragListView::KXNoteDragListView(QWidget* parent)
    : KXNoteListView(parent)
    , m_folderDragPixmap(QPixmap(QStringLiteral(":/ui/ico/folder.png"))
                             .scaled(30, 30, Qt::IgnoreAspectRatio, Qt::SmoothTransformation))
    , m_noteDragPixmap(notePixmap(40))
{
    setAttribute(Qt::WA_MouseTracking);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDragEnabled(true);
    setDropIndicatorShown(true);
}

QPixmap KXNoteDragListView::dragPixmap(const QModelIndex& index) const
{
    return isFolderRow(index) ? m_folderDragPixmap : m_noteDragPixmap;
}

bool KXNoteDragListView::isFolderRow(const QModelIndex& index)
{
    auto* proxy = qobject_cast<const KXNoteProxyModel*>(index.model());
    if (!proxy || !index.isValid())
        return false;
    const int column = proxy->fieldIndex(QStringLiteral("type"));
    // Type 1 marks a folder. A model that is not the proxy, or a table without the field, counts
    // as having no folders.
    return column >= 0 && index.sibling(index.row(), column).data(Qt::EditRole).toInt() == 1;
}

void KXNoteDragListView::mousePressEvent(QMouseEvent* e)
{
    QAbstractItemView::mousePressEvent(e);
    if (e->button() == Qt::LeftButton)
        m_pressPos = e->pos();
}

void KXNoteDragListView::mouseMoveEvent(QMouseEvent* e)
{
    QListView::mouseMoveEvent(e);
    if (!(e->buttons() & Qt::LeftButton) || !indexAt(m_pressPos).isValid())
        return;
    // With a start distance of 10, a move of 6 across and 3 down (9) is still a click, while 6 and
    // 4 starts the drag.
    if ((e->pos() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    const QModelIndex index = indexAt(e->pos());
    if (!index.isValid())
        return;
    auto* mime = new QMimeData;
    // The payload is the row's EditRole value in UTF-8; dropEvent decodes it the same way and
    // compares it with the target's EditRole value.
    mime->setData(m_dragFormat, index.data(Qt::EditRole).toString().toUtf8());
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(dragPixmap(index));
    drag->setHotSpot(QPoint(0, 0));
    // Returns only when the drag has ended.
    drag->exec(Qt::MoveAction);
    // The drag swallowed the release; end the press state as a release would.
    mouseReleaseEvent(e);
}

void KXNoteDragListView::dragEnterEvent(QDragEnterEvent* e)
{
    if (!m_dragFormat.isEmpty() && e->mimeData()->hasFormat(m_dragFormat))
        e->acceptProposedAction();
    update();
}

void KXNoteDragListView::dragMoveEvent(QDragMoveEvent* e)
{
    if (!m_dragFormat.isEmpty() && e->mimeData()->hasFormat(m_dragFormat)) {
        const QModelIndex target = indexAt(e->pos());
        // Moves the current row along with the pointer to show where the drop would land.
        if (target.isValid())
            setCurrentIndex(target);
    }
    e->acceptProposedAction();
}

void KXNoteDragListView::dropEvent(QDropEvent* e)
{
    if (m_dragFormat.isEmpty() || !e->mimeData()->hasFormat(m_dragFormat)) {
        QListView::dropEvent(e);
        return;
    }
    const QModelIndex target = indexAt(e->pos());
    if (!target.isValid() || !qobject_cast<KXNoteProxyModel*>(model()) || !isFolderRow(target))
        return;
    const QString sDstId = target.data(Qt::EditRole).toString();
    const QString sID = QString::fromUtf8(e->mimeData()->data(m_dragFormat));
    // A folder dropped on itself is ignored.
    if (sID == sDstId)
        return;
    emit dragFileEvent(sID, sDstId);
    IKXSingleton<KxMeridian>::getInstance()->send(QString::fromLatin1(KXNoteEvent::viewDrag), QString(), false);
}
