#ifndef KXTRASHVIEWWIDGET_H
#define KXTRASHVIEWWIDGET_H

#include "views/kxnoteviewwidget.h"

class QAction;
class QSqlTableModel;

// The Recycle Bin list: the user's deleted notes and folders. Each can be restored or
// deleted for good, and the bin emptied, each after a question; an entry leaves the
// list only once the service has done what was asked.
class KXNOTECORE_EXPORT KXTrashViewWidget : public KXNoteViewWidget
{
    Q_OBJECT
public:
    explicit KXTrashViewWidget(QWidget* parent = nullptr);
    ~KXTrashViewWidget() override;

    void initView() override;
    void processCmdResult(int cmdType, int res, QVariant var) override;
    void loadArea(std::shared_ptr<IKXRecord> record, const QString& sKey) override;
    void search(const QString& sKey) override;
    void prepareContextMenu(const QModelIndex& index) override;
    void reloadList() override;
    void refreshList() override;
    void handleClicked(const QModelIndex& index) override;
    void handleDoubleClicked(const QModelIndex& index) override;
    void retranslateUi() override;

    // "origin_type" of a folder entry; any other value is a note.
    static const int kFolderType = 8;

    QLabel* emptyLabel() const { return m_emptyLabel; }
    QAction* restoreAction() const { return m_actRestore; }
    QAction* removeAction() const { return m_actRemove; }
    QAction* clearAction() const { return m_actClear; }
    QSqlTableModel* sourceModel() const { return m_sourceModel; }

signals:
    // An entry came back out of the bin: sOriginId is the folder or note id, of type
    // nOriginType (kFolderType for a folder), and sFolderId the folder it had been
    // deleted from as the bin recorded it (empty when unknown). The service puts the
    // item back there, or into the user's root folder when that folder is gone, so the
    // owner reloads that folder and the navigation tree.
    void restored(const QString& sOriginId, int nOriginType, const QString& sFolderId);

public slots:
    void onActionRestore();
    void onActionRemove();
    void onActionClear();

private:
    void onListed(int res, const QVariant& answered);
    void onEntryGone(int cmdType, const QVariant& var);
    void onCleared();
    // Asks the question; true when the user answered OK.
    bool confirm(const QString& sText, const QString& sTitle) const;
    QString currentEntryId() const;
    void queueEntryCommand(int cmdType, const QString& sId);
    void showWaitTip();
    static QString deletedFromFolder(const std::shared_ptr<IKXRecord>& entry);

    QAction* m_actRestore = nullptr;
    QAction* m_actRemove = nullptr;
    QAction* m_actClear = nullptr;
    QLabel* m_emptyLabel = nullptr;
    QSqlTableModel* m_sourceModel = nullptr;
};

#endif
