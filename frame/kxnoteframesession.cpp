/*
 * Fetches the user's token and folder id through the My Notes view and passes them to the tree or
 * the note page. loadTree() does its work once, guarded by a flag that lives outside this object;
 * the page methods ask for a new token on each use.
 */
#include "frame/kxnoteframesession.h"

#include "frame/kxnoteframecontentviews.h"
#include "host/kxlog.h"
#include "host/kxqoperationtip.h"
#include "host/kxwebview.h"
#include "tree/kxnotetreewidget.h"
#include "views/kxmynoteviewwidget.h"

#include <QCoreApplication>

KXNoteFrameSession::KXNoteFrameSession(bool& bTreeLoaded, KXNoteFrameContentViews* views, KXNoteTreeWidget* tree,
                                       KXWebView* page, QObject* parent)
    : QObject(parent)
    , m_bTreeLoaded(bTreeLoaded)
    , m_views(views)
    , m_tree(tree)
    , m_page(page)
{
}

void KXNoteFrameSession::setUser(const QString& sUser)
{
    m_views->setUserName(sUser);
}

void KXNoteFrameSession::loadTree()
{
    // The flag is a reference to the caller's bool, which must outlive the session; setting it
    // back to false there makes the next call load again.
    if (m_bTreeLoaded)
        return;
    KXMyNoteViewWidget* myNotes = m_views->myNotes;
    QString sToken = myNotes->updateUserToken();
    QString sFolderId = myNotes->appFolderId();
    // One retry at once: a first request can meet a service that is just starting.
    if (sToken.isEmpty() || sFolderId.isEmpty()) {
        sToken = myNotes->updateUserToken();
        sFolderId = myNotes->appFolderId();
    }
    // Both values are needed: a token without a folder id still ends here, with the flag left
    // false so that a later call starts over.
    if (sToken.isEmpty() || sFolderId.isEmpty()) {
        KXQOperationTip::showTipWidget(nullptr,
                                       QCoreApplication::translate("KXNoteViewWidget", "Get user information error..."),
                                       KXQOperationTip::Kind::Warning, 3);
        return;
    }
    m_tree->initTreeData(sToken, sFolderId);
    m_bTreeLoaded = true;
}

void KXNoteFrameSession::checkPage()
{
    if (!m_page || !m_page->resetFlag())
        return;
    // An empty token is handed over too: the page's next refusal asks again.
    m_page->resetPage(m_views->myNotes->updateUserToken());
    KXLog::write(KXLog::Level::Info, QStringLiteral("KXNoteCoreFramePrivate::CheckTimeOut ResetPage NEW-TOKEN"));
}

void KXNoteFrameSession::renewPageToken()
{
    m_page->resetPage(m_views->myNotes->updateUserToken());
}

void KXNoteFrameSession::retranslatePage()
{
    const QString sToken = m_views->myNotes->updateUserToken();
    // Unlike checkPage(), an empty token is not passed on here, so the page keeps its current
    // language.
    if (!sToken.isEmpty())
        m_page->resetLanguage(sToken);
}
