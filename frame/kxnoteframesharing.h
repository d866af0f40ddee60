#ifndef KXNOTEFRAMESHARING_H
#define KXNOTEFRAMESHARING_H

#include <QObject>
#include <QString>

#include <functional>

class KXMyNoteViewWidget;
class KXMyShareViewWidget;
class KXNoteViewWidget;
class QAction;
class QPushButton;
class QWidget;

// Sharing the user's own notes from the workspace: the bar with the share button above
// the note page, and the share key on the selected note. The dialog lives with the views.
class KXNoteFrameSharing : public QObject
{
    Q_OBJECT
public:
    // The bar goes on top of pageNote's layout; dialogs open over dialogParent.
    KXNoteFrameSharing(QWidget* pageNote, KXMyNoteViewWidget* myNotes, KXMyShareViewWidget* myShare,
                       KXNoteViewWidget* sharedToMe,
                       std::function<KXNoteViewWidget*()> currentView, QWidget* dialogParent,
                       QObject* parent = nullptr);

    // The note pane shows what a row of view opened: sPageId is empty for a folder or an
    // empty listing; a note shared with the user (bShare) is not the user's to share.
    void follow(KXNoteViewWidget* view, const QString& sPageId, bool bShare);
    void onTitleChanged(const QString& sPageId, const QString& sTitle);
    // The share key: the note selected in the list shown, else the page shown.
    void onKey();
    void retranslate(const QString& sKeys);

    QWidget* bar() const { return m_bar; }
    QPushButton* button() const { return m_button; }
    QString pageId() const { return m_pageId; }

private:
    void onClicked();
    void afterSharing(bool bChanged);

    KXMyNoteViewWidget* m_myNotes;
    KXMyShareViewWidget* m_myShare;
    KXNoteViewWidget* m_sharedToMe;
    std::function<KXNoteViewWidget*()> m_currentView;
    QWidget* m_dialogParent;
    QWidget* m_bar = nullptr;
    QPushButton* m_button = nullptr;
    QString m_pageId;
    QString m_title;
};

#endif
