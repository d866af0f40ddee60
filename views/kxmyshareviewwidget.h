#ifndef KXMYSHAREVIEWWIDGET_H
#define KXMYSHAREVIEWWIDGET_H

#include "kxnoteviewwidget.h"

class QSqlTableModel;

// The My Share list: the notes the current user shares with others. Rows open their
// page; there is no menu and nothing is edited here.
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

    QLabel* emptyLabel() const { return m_emptyLabel; }
    QString lastOpenedId() const { return m_lastOpenedId; }
    QSqlTableModel* sourceModel() const { return m_sourceModel; }

private:
    void openRow(const QModelIndex& index);

    QLabel* m_emptyLabel = nullptr;
    QString m_lastOpenedId;
    QSqlTableModel* m_sourceModel = nullptr;
};

#endif
