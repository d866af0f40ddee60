#ifndef KXNOTELISTVIEW_H
#define KXNOTELISTVIEW_H

#include "common/kxnotecore_global.h"

#include <QListView>

// The list of a content view; lists that drag carry their drag data format.
class KXNOTECORE_EXPORT KXNoteListView : public QListView
{
    Q_OBJECT
public:
    explicit KXNoteListView(QWidget* parent = nullptr);

    QString dragFormat() const { return m_dragFormat; }
    void setDragFormat(const QString& sFormat) { m_dragFormat = sFormat; }

    // Moves the current row as the key nKey (an arrow, Home, End, Page Up or Page Down,
    // without modifiers) would, selecting it, and tells currentMovedByKey; false when the
    // key is none of those or the current row stays where it is.
    bool moveCurrent(int nKey);

signals:
    // The item sID was dropped on the folder row sDstId.
    void dragFileEvent(QString sID, QString sDstId);
    // The arrows, Home, End or the page keys made index the current row.
    void currentMovedByKey(const QModelIndex& index);
    // Down, End or Page Down found the current row to be the last one: a list that has
    // more rows to load can load them and then move (moveCurrent).
    void movedPastLastRow(int nKey);
    // Enter or Return on the current row (outside an editor).
    void returnPressed(const QModelIndex& index);

protected:
    void keyPressEvent(QKeyEvent* event) override;

    QString m_dragFormat;
};

#endif
