#ifndef KXTESTVIEWS_H
#define KXTESTVIEWS_H

#include "host/ikxsingleton.h"
#include "host/kxappinfo.h"
#include "store/kxnotedatabase.h"
#include "views/kxnoteproxymodel.h"
#include "views/kxnoteviewwidget.h"
#include "service/kxnoteviewwidget_p.h"
#include "host/kxqoperationtip.h"
#include "host/kxrecord.h"
#include "tests/support/kxscriptedhttpserver.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>
#include <QTest>
#include <memory>

// The fixture of the content-view tests: a scripted note service as the module's
// service, the in-memory note database, a logged-in user, and a view built and shown.
namespace KXTestViews {

// Starts server and points the module at it, opens the in-memory database and makes
// "u1" with sToken (and sAppFolderId, when given) the current user. False when the
// server or the database did not start.
inline bool setUp(KXScriptedHttpServer& server, const QString& sToken, const QString& sAppFolderId = QString())
{
    if (!server.start())
        return false;
    IKXSingleton<kxAppInfo>::getInstance()->setAppInfo(kxAppInfo::BaseUrl, server.baseUrl());
    if (!KXNoteDataBase::instance()->initMemoryDB())
        return false;
    auto user = KXRecord::create({"id", "name", "token", "app_folder_id"});
    user->setValue("id", "u1");
    user->setValue("token", sToken);
    if (!sAppFolderId.isEmpty())
        user->setValue("app_folder_id", sAppFolderId);
    KXNoteViewWidgetPrivate::setCurrentUser(user);
    return true;
}

// Forgets what the last test left: the server's rules and requests, the rows of the
// view's table sTable and the last tip.
inline void reset(KXScriptedHttpServer& server, const QString& sTable)
{
    server.clearRules();
    server.clearRequests();
    KXNoteDataBase::instance()->getTable(sTable)->clear();
    KXQOperationTip::clearLastText();
}

// A new View, its table bound, watched by pTester (when given) as a fatal model tester,
// shown at 400 x 600; true once it is on screen.
template <class View>
bool openView(std::unique_ptr<View>& view, std::unique_ptr<QAbstractItemModelTester>* pTester = nullptr)
{
    view.reset(new View);
    view->initView();
    if (pTester)
        pTester->reset(
            new QAbstractItemModelTester(view->proxy(), QAbstractItemModelTester::FailureReportingMode::Fatal));
    view->resize(400, 600);
    view->show();
    return QTest::qWaitForWindowExposed(view.get());
}

// Waits until view's worker has nothing queued or running and the view has taken in
// every result it reported, so a test can show that nothing more happens; false when
// the view is still busy after nTimeoutMs.
inline bool settle(const KXNoteViewWidget& view, int nTimeoutMs = 5000)
{
    const QDeadlineTimer deadline(nTimeoutMs);
    for (;;) {
        QCoreApplication::sendPostedEvents();
        if (!QTest::qWaitFor([&view] { return view.isWorkerIdle(); }, int(deadline.remainingTime())))
            return false;
        // A result the view takes in may queue the next command.
        QCoreApplication::sendPostedEvents();
        if (view.isWorkerIdle())
            return true;
        if (deadline.hasExpired())
            return false;
    }
}

// The "id" of each row, in the order the list shows them.
inline QStringList listIds(const KXNoteViewWidget& view)
{
    QStringList ids;
    KXNoteProxyModel* proxy = view.proxy();
    for (int r = 0; r < proxy->rowCount(); ++r)
        ids << proxy->fieldText(proxy->index(r, 0), "id");
    return ids;
}

} // namespace KXTestViews

#endif
