// The user and the token: the host names the user and starts the workspace; for as
// long as the frame lives the note page is kept supplied with a valid access token.
#include "frame/kxnotecoreframe_p.h"

#include "host/kxlog.h"
#include "views/kxmynoteviewwidget.h"
#include "views/kxmyshareviewwidget.h"
#include "tree/kxnotetreewidget.h"
#include "host/kxqoperationtip.h"
#include "views/kxsharetomeviewwidget.h"
#include "views/kxtrashviewwidget.h"
#include "host/kxwebview.h"

#include <QCoreApplication>

void KXNoteCoreFramePrivate::setCurrentUser(const QString& sUser)
{
    // The lists are not reloaded; the next command of each view runs as this user.
    for (KXNoteViewWidget* view : {static_cast<KXNoteViewWidget*>(myNoteView),
                                   static_cast<KXNoteViewWidget*>(shareToMeView),
                                   static_cast<KXNoteViewWidget*>(myShareView),
                                   static_cast<KXNoteViewWidget*>(trashView)})
        view->setUserName(sUser);
}

void KXNoteCoreFramePrivate::selectMyNote()
{
    if (myNoteSelected)
        return;
    QString sToken = myNoteView->updateUserToken();
    QString sFolderId = myNoteView->appFolderId();
    // One retry at once: a first request can meet a service that is just starting.
    if (sToken.isEmpty() || sFolderId.isEmpty()) {
        sToken = myNoteView->updateUserToken();
        sFolderId = myNoteView->appFolderId();
    }
    if (sToken.isEmpty() || sFolderId.isEmpty()) {
        KXQOperationTip::showTipWidget(nullptr,
                                       QCoreApplication::translate("KXNoteViewWidget", "Get user information error..."),
                                       KXQOperationTip::Kind::Warning, 3);
        return;
    }
    treeWidget->initTreeData(sToken, sFolderId);
    myNoteSelected = true;
}

void KXNoteCoreFramePrivate::onCheckTimeOut()
{
    if (!webView || !webView->resetFlag())
        return;
    // An empty token is handed over too: the page's next refusal asks again.
    webView->resetPage(myNoteView->updateUserToken());
    KXLog::write(KXLog::Level::Info, QStringLiteral("KXNoteCoreFramePrivate::CheckTimeOut ResetPage NEW-TOKEN"));
}

void KXNoteCoreFramePrivate::onTokenInvalid()
{
    webView->resetPage(myNoteView->updateUserToken());
}

void KXNoteCoreFramePrivate::startUnreadTimer()
{
    if (shareToMeView)
        shareToMeView->startUnreadTimer();
}

void KXNoteCoreFramePrivate::stopUnreadTimer()
{
    if (shareToMeView)
        shareToMeView->stopUnreadTimer();
}
