#ifndef KXNOTEDRAGLISTVIEW_H
#define KXNOTEDRAGLISTVIEW_H

#include "views/kxnotelistview.h"

#include <QPixmap>
#include <QPoint>

// A content list whose rows can be dragged onto folder rows of the same list or onto
// the navigation tree; a drop on a folder row becomes dragFileEvent.
class KXNOTECORE_EXPORT KXNoteDragListView : public KXNoteListView
{
    Q_OBJECT
public:
    explicit KXNoteDragListView(QWidget* parent = nullptr);

    // The picture a drag of this row shows: folder or note.
    QPixmap dragPixmap(const QModelIndex& index) const;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    static bool isFolderRow(const QModelIndex& index);

    QPoint m_pressPos;
    QPixmap m_folderDragPixmap;
    QPixmap m_noteDragPixmap;
};

#endif
