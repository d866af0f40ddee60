#ifndef KXNOTEFILEDIALOG_H
#define KXNOTEFILEDIALOG_H

#include "host/kxskindialog.h"
#include "host/kxtable.h"

#include <QModelIndex>
#include <memory>

class KXNoteFileModel;
class KXNoteUpdateThread;
class QLabel;
class QMovie;
class QPushButton;
class QTreeView;

// Modal folder picker: the user's folder tree under one root row "My File", loaded
// in the background by the dialog's own loader. When a folder is being moved, the
// folder itself and its sub-folders cannot be chosen.
class KXNoteFileDialog : public KXSkinDialog
{
    Q_OBJECT
public:
    explicit KXNoteFileDialog(QWidget* parent = nullptr);
    // Stops the loader and waits for it before the dialog goes.
    ~KXNoteFileDialog() override;

    // The root folder shown by every picker created afterwards.
    static void setRootFolderId(QString sId);
    static QString rootFolderId();

    // Runs the dialog; the chosen folder id, or empty when cancelled or nothing was
    // chosen. sMovingFolderId: the folder being moved, if any.
    QString selectFolder(const QString& sToken, const QString& sMovingFolderId = QString());

protected slots:
    void onUpdateModelData(QString sPID);
    void onCurrentRowChanged(const QModelIndex& curIndex, const QModelIndex& preIndex);
    void onOK();
    void onCreateFolder();
    void onFinished();

private:
    void buildContent();
    QWidget* buildButtonBar();
    QString selectedId() const;
    // True when sId is the folder being moved or lies below it.
    bool isRefused(const QString& sId) const;
    void updateOkButton();

    std::shared_ptr<KXTable> m_notesTable;
    std::shared_ptr<IKXRecord> m_rootRecord;
    std::shared_ptr<IKXRecord> m_selectedRecord;
    QTreeView* m_treeView = nullptr;
    KXNoteFileModel* m_model = nullptr;
    QLabel* m_loadingIcon = nullptr;
    QLabel* m_loadingLabel = nullptr;
    QMovie* m_loadingMovie = nullptr;
    QLabel* m_refusedLabel = nullptr;
    QPushButton* m_newFolderButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_okButton = nullptr;
    KXNoteUpdateThread* m_loader = nullptr;
    QString m_movingFolderId;
    bool m_loaderStarted = false;
    bool m_rootOpened = false;
};

#endif
