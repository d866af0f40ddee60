#ifndef KXNOTESHAREDIALOG_H
#define KXNOTESHAREDIALOG_H

#include "common/kxnotecore_global.h"
#include "host/kxskindialog.h"

#include <QVariant>
#include <functional>

class KXNoteViewWidgetPrivate;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStandardItemModel;
class QTimer;

// Shares one of the user's notes: finds people as the user types, shares with the
// chosen person as viewer or editor, and lists who has the note, with their permission
// and whether they have read it, each changeable or removable. Requests run on a
// command worker of its own; every refusal is shown in the dialog.
class KXNOTECORE_EXPORT KXNoteShareDialog : public KXSkinDialog
{
    Q_OBJECT
public:
    // Item data of both lists.
    enum Role { AccountRole = Qt::UserRole + 1, NameRole, PermissionRole, ReadRole };
    static const int SearchDelayMs = 300;

    KXNoteShareDialog(const QString& sPageId, const QString& sTitle, QWidget* parent = nullptr);
    // Stops the worker and waits for it.
    ~KXNoteShareDialog() override;

    // Runs the dialog for one note; true when a share was made, changed or stopped.
    static bool manage(const QString& sPageId, const QString& sTitle, QWidget* parent);
    // Tests open the dialog their own way: while set, manage() calls the opener instead
    // of running the modal dialog. An empty opener clears it.
    using Opener = std::function<bool(const QString& sPageId, const QString& sTitle, QWidget* parent)>;
    static void setOpener(Opener opener);

    QString pageId() const { return m_pageId; }
    bool hasChanged() const { return m_changed; }
    bool isBusy() const { return m_pending > 0; }

    QLineEdit* searchEdit() const { return m_searchEdit; }
    QComboBox* permissionBox() const { return m_permissionBox; }
    QListView* peopleView() const { return m_peopleView; }
    QStandardItemModel* peopleModel() const { return m_peopleModel; }
    QPushButton* shareButton() const { return m_shareButton; }
    QListView* recipientsView() const { return m_recipientsView; }
    QStandardItemModel* recipientsModel() const { return m_recipientsModel; }
    QComboBox* recipientPermissionBox() const { return m_recipientPermissionBox; }
    QPushButton* removeButton() const { return m_removeButton; }
    QLabel* messageLabel() const { return m_messageLabel; }

    // The text shown for a refused request (result code of the note service).
    static QString refusalMessage(int res);
    // "Can view" / "Can edit" and the read state as a recipient row shows them.
    static QString permissionText(const QString& sPermission);
    static QString readText(bool bRead);

signals:
    void sharesChanged(const QString& sPageId);
    // No request of the dialog is on its way any more.
    void idle();

protected:
    void changeEvent(QEvent* event) override;

private slots:
    void onSearchEdited();
    void onSearchTimeout();
    void onShare();
    void onRecipientPermissionChosen(int nIndex);
    void onRemove();
    void onCmdFinished(int cmdType, int res, QVariant var);
    void onSelectionChanged();

private:
    void buildContent();
    void retranslate();
    void fillPermissionBox(QComboBox* box);
    void enqueue(int cmdType, const QString& sAccount = QString(), const QString& sPermission = QString());
    void listRecipients();
    void showPeople(const QVariantMap& result);
    void showRecipients(const QVariantMap& result);
    void afterChange(int res, const QString& sDone);
    QString displayName(const QString& sAccount) const;
    void showMessage(const QString& sText, bool bError);
    QString selectedPerson(QString* pName = nullptr) const;
    QString selectedRecipient(QString* pName = nullptr, QString* pPermission = nullptr) const;

    QString m_pageId;
    QString m_noteTitle;
    QString m_lastSearch;
    bool m_changed = false;
    int m_pending = 0;
    KXNoteViewWidgetPrivate* m_worker = nullptr;
    QTimer* m_searchTimer = nullptr;
    QLabel* m_noteLabel = nullptr;
    QLabel* m_findLabel = nullptr;
    QLineEdit* m_searchEdit = nullptr;
    QComboBox* m_permissionBox = nullptr;
    QListView* m_peopleView = nullptr;
    QStandardItemModel* m_peopleModel = nullptr;
    QPushButton* m_shareButton = nullptr;
    QLabel* m_recipientsLabel = nullptr;
    QListView* m_recipientsView = nullptr;
    QStandardItemModel* m_recipientsModel = nullptr;
    QComboBox* m_recipientPermissionBox = nullptr;
    QPushButton* m_removeButton = nullptr;
    QLabel* m_messageLabel = nullptr;
    QPushButton* m_closeButton = nullptr;
};

#endif
