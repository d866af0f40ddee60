#ifndef KXMYSHAREVIEWWIDGET_H
#define KXMYSHAREVIEWWIDGET_H

#include "views/kxnoteviewwidget.h"

class QSqlTableModel;

// The My Share list: the notes the current user shares with others, with who has each
// and whether they have read it. Rows open their page; the row menu manages or stops
// the sharing.
class KXNOTECORE_EXPORT KXMyShareViewWidget : public KXNoteViewWidget
{
    Q_OBJECT
public:
    explicit KXMyShareViewWidget(QWidget* parent = nullptr);
    ~KXMyShareViewWidget() override;

    void initView() override;
    void processCmdResult(int cmdType, int res, QVariant var) override;
    void loadArea(std::shared_ptr<IKXRecord> record, const QString& sKey) override;
    void search(const QString& sKey) override;
    void reloadList() override;
    void refreshList() override;
    void openFirstNote() override;
    void handleClicked(const QModelIndex& index) override;
    void handleDoubleClicked(const QModelIndex& index) override;
    void retranslateUi() override;
    void prepareContextMenu(const QModelIndex& index) override;

    QAction* manageAction() const { return m_actManage; }
    QAction* stopAction() const { return m_actStop; }
    QAction* historyAction() const { return m_actHistory; }

public slots:
    // The share dialog for the current row (kxmysharesharing.cpp).
    void onActionManageSharing();
    // Stops sharing the current row's note with everyone, after a question.
    void onActionStopSharing();
    // The current row's note with its History panel open.
    void onActionHistory();

    QLabel* emptyLabel() const { return m_emptyLabel; }
    QString lastOpenedId() const { return m_lastOpenedId; }
    QSqlTableModel* sourceModel() const { return m_sourceModel; }

private:
    void openRow(const QModelIndex& index);
    void buildMenu();
    void onSharingStopped(int res, const QVariant& var);

    QAction* m_actManage = nullptr;
    QAction* m_actStop = nullptr;
    QAction* m_actHistory = nullptr;

    QLabel* m_emptyLabel = nullptr;
    QString m_lastOpenedId;
    QSqlTableModel* m_sourceModel = nullptr;
};

#endif
