#ifndef KXNOTEFRAMECONTENTVIEWS_H
#define KXNOTEFRAMECONTENTVIEWS_H

#include "frame/kxnoteframenavigator.h"

#include <QList>
#include <QObject>

class KXMyNoteViewWidget;
class KXMyShareViewWidget;
class KXNoteTreeWidget;
class KXNoteViewWidget;
class KXShareToMeViewWidget;
class KXTrashViewWidget;
class QStackedWidget;
class QString;
class QWidget;

// The four lists of the centre stack, one per area, and which of them is shown.
class KXNoteFrameContentViews : public QObject
{
    Q_OBJECT
public:
    // The lists are children of owner, stacked in stack in the order My Notes, Shared To
    // Me, My Share, Recycle Bin; My Notes is shown.
    KXNoteFrameContentViews(QWidget* owner, QStackedWidget* stack, QObject* parent = nullptr);

    // The panel follows the folders the My Notes list changes and shows the unread count
    // of Shared To Me.
    void connectTree(KXNoteTreeWidget* tree);
    // In the order the stack holds them, which is also the order sorting reaches them.
    QList<KXNoteViewWidget*> all() const;
    // The lists whose rows open note pages (the Recycle Bin opens none).
    QList<KXNoteViewWidget*> withPages() const;
    KXNoteViewWidget* current() const;
    bool isShown(const QWidget* view) const;
    void showMyNotes();
    // The usage event of the area first, then its list is shown and loaded; My Notes
    // lists the folder the navigator names itself.
    void showArea(KXNoteFrameNavigator::Area area);
    // The page reached the service: the list shown, if waiting to ask again, need not
    // wait longer.
    void retryShownNow();
    // The service refused the note page sPageId for sReason (the page's error reason).
    // bUnsaved: the page still holds text the service has not taken.
    void onPageFailed(const QString& sReason, const QString& sPageId, bool bUnsaved);
    // The note page renamed its note: the list shown follows, if it holds notes by title.
    void updateTitle(const QString& sPageId, const QString& sTitle);
    // The service saved the note page sPageId: the My Notes row of the note (a folder's
    // or a hit's) shows its new time and preview (null: unknown) at once. The other
    // lists show times of their shares, which a save does not change.
    void onNoteSaved(const QString& sPageId, const QString& sUpdatedAt, const QString& sPreview);
    // The lists are not reloaded; the next command of each runs as this user.
    void setUserName(const QString& sUser);

    KXMyNoteViewWidget* myNotes = nullptr;
    KXShareToMeViewWidget* sharedToMe = nullptr;
    KXMyShareViewWidget* myShare = nullptr;
    KXTrashViewWidget* trash = nullptr;

private:
    KXNoteViewWidget* viewOf(KXNoteFrameNavigator::Area area) const;

    QStackedWidget* m_stack;
};

#endif
