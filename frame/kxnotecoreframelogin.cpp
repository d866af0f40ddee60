// The user and the token: the host names the user and starts the workspace; for as
// long as the frame lives the note page is kept supplied with a valid access token.
#include "frame/kxnotecoreframe_p.h"

#include "frame/kxnoteframesession.h"
#include "views/kxsharetomeviewwidget.h"

void KXNoteCoreFramePrivate::setCurrentUser(const QString& sUser)
{
    session->setUser(sUser);
}

void KXNoteCoreFramePrivate::selectMyNote()
{
    session->loadTree();
}

void KXNoteCoreFramePrivate::onCheckTimeOut()
{
    session->checkPage();
}

void KXNoteCoreFramePrivate::onTokenInvalid()
{
    session->renewPageToken();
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
