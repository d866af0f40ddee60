#ifndef KXNOTETREEVIEW_H
#define KXNOTETREEVIEW_H

#include <QPixmap>
#include <QPoint>
#include <QTreeView>

class KXNoteFileModel;

// The navigation tree's view: drags folder rows and turns drops of tree rows and list
// items on a row into dropFromTree / dropFromFile / dropFromShare(sID, sDID). It moves
// nothing itself; the receivers decide what a drop means.
class KXNoteTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit KXNoteTreeView(QWidget* parent = nullptr);

signals:
    void dropFromTree(QString sID, QString sDID);
    void dropFromFile(QString sID, QString sDID);
    void dropFromShare(QString sID, QString sDID);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    // The record id of the row at index; false when the row has no record.
    bool recordIdAt(const QModelIndex& index, QString& sID) const;

    QPoint m_pressPos;
    QPixmap m_dragPixmap;
};

#endif
