#include "views/kxnoteviewwidget.h"

#include "host/ikxsingleton.h"
#include "host/kxappinfo.h"
#include "host/kxlog.h"
#include "views/kxnotearealist.h"
#include "store/kxnotedatabase.h"
#include "views/kxnotelistview.h"
#include "views/kxnoteproxymodel.h"
#include "views/kxnotetablemodel.h"
#include "service/kxnoteviewwidget_p.h"
#include "service/kxnotelimits.h"
#include "service/kxnoteresultcodes.h"
#include "host/kxqoperationtip.h"

#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMovie>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

namespace {

using namespace KXNoteResult;

// Result codes and their messages; a "%1" in a message takes the code.
struct ResultText
{
    // Both ends are inclusive; a single code has the same number in both.
    int from;
    int to;
    const char* text;
};

constexpr ResultText one(int nCode, const char* text)
{
    return {nCode, nCode, text};
}

// Searched from the top, and the first range that holds the code wins. The texts are only marked
// for translation here and translated when a message is built, so a change of language needs no
// new table.
const ResultText kResultTexts[] = {
    one(code(Envelope::Success), QT_TRANSLATE_NOOP("KXNoteViewWidget", "Operation succeeds.")),
    one(code(Transport::Unauthorized), QT_TRANSLATE_NOOP("KXNoteViewWidget", "User authentication failed, Code-%1")),
    one(code(ServiceError::SignIn), QT_TRANSLATE_NOOP("KXNoteViewWidget", "User authentication failed, Code-%1")),
    {code(ServiceError::SignInRangeFirst), code(ServiceError::SignInRangeLast),
     QT_TRANSLATE_NOOP("KXNoteViewWidget", "User authentication failed, Code-%1")},
    one(code(ServiceError::SignInOther), QT_TRANSLATE_NOOP("KXNoteViewWidget", "User authentication failed, Code-%1")),
    one(code(ServiceError::FileName), QT_TRANSLATE_NOOP("KXNoteViewWidget", "File name error.")),
    one(code(ServiceError::ListOutdated),
        QT_TRANSLATE_NOOP("KXNoteViewWidget", "User authentication failed, please refresh the file list.")),
    one(code(ServiceError::DataNotExist), QT_TRANSLATE_NOOP("KXNoteViewWidget", "Data not exist")),
    one(code(ServiceError::FolderNotEmpty),
        QT_TRANSLATE_NOOP("KXNoteViewWidget", "Current folder content is not empty.")),
    one(code(ServiceError::FolderName), QT_TRANSLATE_NOOP("KXNoteViewWidget", "Folder naming exception.")),
    // The transport's answer over its bound and a listing cut at one of the module's bounds.
    {KXNoteLimits::TooMuch, code(Transport::AnswerTooLarge),
     QT_TRANSLATE_NOOP("KXNoteViewWidget", "The service sent more than this list can hold; it shows what came first.")},
};
const char* const kUnknownResult = QT_TRANSLATE_NOOP("KXNoteViewWidget", "Unknown error, Code-%1");

// Transport results (the host's HTTPS service) and what they mean to the user. An
// unreadable answer gives the envelope's Invalid, which is the transport's BadRequest.
const ResultText kTransportTexts[] = {
    one(code(Transport::ConnectionRefused),
        QT_TRANSLATE_NOOP("KXNoteViewWidget", "The note service cannot be reached.")),
    one(code(Transport::NetworkError), QT_TRANSLATE_NOOP("KXNoteViewWidget", "The note service cannot be reached.")),
    one(code(Transport::TimedOut), QT_TRANSLATE_NOOP("KXNoteViewWidget", "The note service did not answer in time.")),
    one(code(Transport::Unavailable),
        QT_TRANSLATE_NOOP("KXNoteViewWidget", "The note service is not available right now.")),
    one(code(Transport::TlsFailure),
        QT_TRANSLATE_NOOP("KXNoteViewWidget", "The secure connection to the note service failed.")),
    one(code(Transport::AnswerTooLarge),
        QT_TRANSLATE_NOOP("KXNoteViewWidget", "The note service sent an answer that is too large.")),
    one(code(Envelope::Invalid), QT_TRANSLATE_NOOP("KXNoteViewWidget", "The note service's answer could not be read.")),
    one(code(Transport::Unauthorized), QT_TRANSLATE_NOOP("KXNoteViewWidget", "The note service refused the sign-in.")),
};

// Seconds between automatic retries while the service cannot be reached.
const int kRetryDelays[] = {1, 2, 5, 10, 30};

} // namespace

KXNoteViewWidget::KXNoteViewWidget(QWidget* parent)
    : QWidget(parent)
    , m_worker(new KXNoteViewWidgetPrivate(this))
{
    // The pages come before the connection, because handling a result touches the page stack, the
    // labels and the retry timer.
    initPages();
    // The worker hands each finished command to this thread and reports it here; each
    // result comes with its command, so nothing is matched by order.
    connect(m_worker, &KXNoteViewWidgetPrivate::commandFinished, this, &KXNoteViewWidget::onCommandFinished,
            Qt::DirectConnection);
}

KXNoteViewWidget::~KXNoteViewWidget()
{
    // stop() aborts the request in flight and returns only once the thread has ended.
    m_worker->stop(600);
    // The worker goes before this view lets go of the table it was given. The null pointer set
    // next is what isWorkerIdle reads as idle.
    delete m_worker;
    m_worker = nullptr;
    m_table.reset();
    m_areaRecord.reset();
}

// Builds the three fixed pages and leaves the stack on the loading page with its animation
// running, so the view has something to show before the first command. The list joins the stack
// later, in createListView.
void KXNoteViewWidget::initPages()
{
    m_loadingPage = new QWidget(this);
    const QString imageDir = IKXSingleton<kxAppInfo>::getInstance()->appInfo(kxAppInfo::ImageDir);
    m_loadingMovie = new QMovie(imageDir + QStringLiteral("loading.gif"), QByteArray(), this);
    m_loadingMovie->setSpeed(80);
    auto* icon = new QLabel(m_loadingPage);
    icon->setFixedSize(18, 18);
    icon->setScaledContents(true);
    icon->setMovie(m_loadingMovie);
    m_loadingText = new QLabel(tr("Loading..."), m_loadingPage);
    m_loadingText->setObjectName(QStringLiteral("KXEmptyTextLabel"));
    m_loadingText->setAlignment(Qt::AlignCenter);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(icon);
    row->addWidget(m_loadingText);
    row->addStretch();
    auto* loadingLayout = new QVBoxLayout(m_loadingPage);
    // The stretches share out the spare height 2 to 3: with 500 spare pixels the row sits about
    // 200 from the top.
    loadingLayout->addStretch(2);
    loadingLayout->addLayout(row);
    loadingLayout->addStretch(3);

    m_errorPage = new QWidget(this);
    m_errorPage->setObjectName(QStringLiteral("KXErrorPage"));
    m_errorLabel = new QLabel(tr("Error~"), m_errorPage);
    m_errorLabel->setObjectName(QStringLiteral("KXEmptyTextLabel"));
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorReason = new QLabel(m_errorPage);
    m_errorReason->setObjectName(QStringLiteral("KXErrorReasonLabel"));
    m_errorReason->setAlignment(Qt::AlignCenter);
    m_errorReason->setWordWrap(true);
    m_retryButton = new QPushButton(tr("Retry"), m_errorPage);
    m_retryButton->setObjectName(QStringLiteral("NoteDefaultPushButton"));
    m_retryButton->setAccessibleName(tr("Retry"));
    connect(m_retryButton, &QPushButton::clicked, this, &KXNoteViewWidget::onRetryClicked);
    m_retryTimer = new QTimer(this);
    // The timer fires once per start. The next wait is set when showNetError takes in another
    // unreachable result, so the waits follow real failures and not a fixed beat.
    m_retryTimer->setSingleShot(true);
    // Only the area the user is in asks again; a hidden one does when it is shown.
    connect(m_retryTimer, &QTimer::timeout, this, [this] {
        if (isVisible())
            retryLoad();
    });
    auto* errorLayout = new QVBoxLayout(m_errorPage);
    errorLayout->addStretch(2);
    errorLayout->addWidget(m_errorLabel);
    errorLayout->addWidget(m_errorReason);
    errorLayout->addWidget(m_retryButton, 0, Qt::AlignCenter);
    errorLayout->addStretch(3);

    m_emptyPage = new QWidget(this);

    m_pageStack = new QStackedWidget(this);
    m_pageStack->addWidget(m_loadingPage);
    m_pageStack->addWidget(m_emptyPage);
    m_pageStack->addWidget(m_errorPage);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 1, 0);
    layout->addWidget(m_pageStack);

    m_loadingMovie->start();
    m_pageStack->setCurrentWidget(m_loadingPage);
}

// Prepares the list and wires its signals. A list already stored in m_listView is used as it is,
// which lets a subclass supply its own kind. Call it once per view: a second call would connect
// the signals again, and each click would then be handled twice.
KXNoteListView* KXNoteViewWidget::createListView()
{
    if (!m_listView)
        m_listView = new KXNoteListView(this);
    m_listView->setObjectName(QStringLiteral("KXNoteListView"));
    m_listView->setViewMode(QListView::ListMode);
    m_listView->setResizeMode(QListView::Adjust);
    m_listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With this policy Qt emits customContextMenuRequested, which the connection below depends on.
    m_listView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_listView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_listView->setMovement(QListView::Free);
    m_listView->setFrameShape(QFrame::NoFrame);
    m_listView->setMouseTracking(true);
    // Every row of a content list has the height of the list's item rule; the list
    // then lays out thousands of rows without asking each for its size.
    m_listView->setUniformItemSizes(true);
    m_listView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pageStack->addWidget(m_listView);
    connect(m_listView, &QAbstractItemView::clicked, this, &KXNoteViewWidget::onNodeClicked);
    connect(m_listView, &QAbstractItemView::doubleClicked, this, &KXNoteViewWidget::onNodeDBClicked);
    connect(m_listView, &QWidget::customContextMenuRequested, this, &KXNoteViewWidget::onCustomContextMenu);
    connect(m_listView, &KXNoteListView::currentMovedByKey, this, &KXNoteViewWidget::onCurrentMovedByKey);
    connect(m_listView, &KXNoteListView::returnPressed, this, &KXNoteViewWidget::onReturnPressed);
    if (!m_settleTimer) {
        m_settleTimer = new QTimer(this);
        m_settleTimer->setSingleShot(true);
        m_settleTimer->setInterval(SettleMs);
        connect(m_settleTimer, &QTimer::timeout, this, &KXNoteViewWidget::onSettled);
    }
    return m_listView;
}

void KXNoteViewWidget::onCurrentMovedByKey(const QModelIndex& index)
{
    // Rows passed on the way cost nothing: only the last one is opened.
    m_settleIndex = index;
    m_settleId = m_proxy ? m_proxy->fieldText(index, QStringLiteral("id")) : QString();
    m_settleTimer->start();
}

void KXNoteViewWidget::onSettled()
{
    const QModelIndex current = m_listView ? m_listView->currentIndex() : QModelIndex();
    // Rows selected again meanwhile (the next page of hits came) are new indexes: the row
    // is the one the key left current when it still has that row's id.
    const bool bSame = current.isValid()
                       && (m_settleIndex == current
                           || (!m_settleId.isEmpty() && m_proxy->fieldText(current, QStringLiteral("id")) == m_settleId));
    m_settleIndex = QPersistentModelIndex();
    m_settleId.clear();
    if (bSame)
        handleClicked(current);
}

void KXNoteViewWidget::onReturnPressed(const QModelIndex& index)
{
    const int typeColumn = m_proxy ? m_proxy->fieldIndex(QStringLiteral("type")) : -1;
    const bool bFolder = typeColumn >= 0 && index.sibling(index.row(), typeColumn).data(Qt::EditRole).toInt() == 1;
    if (m_settleTimer && m_settleTimer->isActive()) {
        m_settleTimer->stop();
        m_settleIndex = QPersistentModelIndex();
        m_settleId.clear();
        if (!bFolder)
            handleClicked(index);
    }
    if (bFolder)
        handleDoubleClicked(index);
    else
        emit focusPageRequested();
}

// Empty defaults for the optional hooks, so a subclass overrides just those it supports. The sort
// setters rely on refreshList: where it stays empty, a new sort setting is stored but the rows
// shown do not change at once.
void KXNoteViewWidget::openFolder(const QString&) {}
void KXNoteViewWidget::newFromTemplate() {}
void KXNoteViewWidget::prepareContextMenu(const QModelIndex&) {}
void KXNoteViewWidget::reloadList() {}
void KXNoteViewWidget::refreshList() {}
void KXNoteViewWidget::openFirstNote() {}
void KXNoteViewWidget::updateTitle(const QString&, const QString&) {}

void KXNoteViewWidget::retranslateUi()
{
    m_loadingText->setText(tr("Loading..."));
    m_errorLabel->setText(tr("Error~"));
    m_retryButton->setText(tr("Retry"));
    m_retryButton->setAccessibleName(tr("Retry"));
    // The reason line is built again from the stored code, as the shown text itself cannot be
    // translated. A code of 0 means that no error is current.
    if (m_lastError != 0)
        m_errorReason->setText(failureReason(m_lastError));
}

void KXNoteViewWidget::retryLoad()
{
    // Cancels a planned retry, so that one started by hand is not followed by the timer's own
    // request.
    m_retryTimer->stop();
    if (m_searching)
        search(m_searchKey);
    else
        loadArea(m_areaRecord, QString());
}

void KXNoteViewWidget::onRetryClicked()
{
    // The user's own retry starts the waits from the beginning.
    m_retryStep = 0;
    retryLoad();
}

void KXNoteViewWidget::retryNowIfWaiting()
{
    // The retry step is left as it is: if this attempt fails too, the waits go on from where they
    // were instead of starting again at 1 second.
    if (m_retryTimer->isActive() && isVisible())
        retryLoad();
}

int KXNoteViewWidget::retryDelaySeconds() const
{
    return m_retryTimer->isActive() ? (m_retryTimer->interval() + 999) / 1000 : 0;
}

void KXNoteViewWidget::changeEvent(QEvent* event)
{
    // Qt sends this event when a translator is installed or removed. Since retranslateUi is
    // virtual, a subclass renews its own texts through the same call.
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}

QString KXNoteViewWidget::updateUserToken()
{
    // The request waits in a local event loop that keeps the window painting; the
    // token watch or a page's refusal can ask again from in there. Such a second call
    // gets the token in use and sends nothing. Interface thread only.
    static bool s_fetching = false;
    static QString s_tokenInUse;
    if (s_fetching)
        return s_tokenInUse;
    KXLog::write(KXLog::Level::Info, QStringLiteral("KNoteViewWidget::updateUserToken"));
    s_fetching = true;
    // The token is copied before the wait begins, so a nested call has an answer. Both variables
    // are static and therefore shared by all views: a call on another view during the wait gets
    // this copy too. The token is read afresh at the end, because the reset may have changed it.
    s_tokenInUse = currentToken();
    m_worker->resetUserInfo();
    s_tokenInUse.clear();
    s_fetching = false;
    return currentToken();
}

void KXNoteViewWidget::setSortType(int nType)
{
    m_sortType = nType;
    // A hidden view just stores the type. Unlike isVisible, isHidden looks at the view's own
    // state, so a view inside a window that is not shown can still refresh.
    if (!isHidden())
        refreshList();
}

void KXNoteViewWidget::setSortOrder(int nOrder, bool bRefresh)
{
    // Any value other than Qt's two directions, 0 for ascending and 1 for descending, is stored as
    // -1: a 7 becomes -1 and the view's own direction applies.
    m_sortOrder = nOrder == Qt::AscendingOrder || nOrder == Qt::DescendingOrder ? nOrder : -1;
    if (bRefresh && !isHidden())
        refreshList();
}

Qt::SortOrder KXNoteViewWidget::effectiveSortOrder() const
{
    // With -1 stored, the virtual default decides, so a subclass can set its own direction without
    // touching the user's choice.
    return m_sortOrder == Qt::AscendingOrder || m_sortOrder == Qt::DescendingOrder ? Qt::SortOrder(m_sortOrder)
                                                                                   : defaultSortOrder();
}

Qt::SortOrder KXNoteViewWidget::defaultSortOrder() const
{
    return Qt::DescendingOrder;
}

void KXNoteViewWidget::setUserName(const QString& sName)
{
    m_worker->setUserName(sName);
}

bool KXNoteViewWidget::isWorkerIdle() const
{
    return !m_worker || m_worker->isIdle();
}

QString KXNoteViewWidget::appFolderId() const
{
    const std::shared_ptr<IKXRecord> user = KXNoteViewWidgetPrivate::currentUser();
    // The result is empty while there is no current user, so callers have to expect an empty id.
    return user ? user->stringValue(QStringLiteral("app_folder_id")) : QString();
}

QString KXNoteViewWidget::resultMessage(int res)
{
    // Starting from the unknown text gives a code outside all ranges a message that still carries
    // its number.
    const char* text = kUnknownResult;
    for (const ResultText& entry : kResultTexts) {
        if (res >= entry.from && res <= entry.to) {
            text = entry.text;
            break;
        }
    }
    // Only a message with a place for the code takes it; QString::arg on any other
    // logs a warning. The translation decides, since it is the text shown.
    const QString message = tr(text);
    return message.contains(QLatin1String("%1")) ? message.arg(res) : message;
}

// The transport table is asked first, because a code can stand in both tables. Unauthorized reads
// "The note service refused the sign-in." here, while resultMessage gives "User authentication
// failed" with the code.
QString KXNoteViewWidget::failureReason(int res)
{
    for (const ResultText& entry : kTransportTexts) {
        if (res >= entry.from && res <= entry.to)
            return tr(entry.text);
    }
    return resultMessage(res);
}

bool KXNoteViewWidget::isUnreachable(int res)
{
    return isOutage(res);
}

void KXNoteViewWidget::showResultTip(int res)
{
    // A change that could not be sent says why, not just its code.
    KXQOperationTip::showTipWidget(this, res < 0 ? failureReason(res) : resultMessage(res),
                                   KXQOperationTip::Kind::Info, 3);
}

void KXNoteViewWidget::showPartialListTip(int res)
{
    // The code is logged because the reason shown in the tip may not contain it: the transport
    // texts have no place for a number.
    KXLog::write(KXLog::Level::Info, QStringLiteral("KNoteViewWidget::listing cut short Code-%1").arg(res));
    KXQOperationTip::showTipWidget(
        this, tr("Only part of the list could be loaded. %1 Open the list again to load the rest.")
                  .arg(failureReason(res)),
        KXQOperationTip::Kind::Warning, 6);
}

void KXNoteViewWidget::showNetError(int res)
{
    m_loadingMovie->stop();
    // Kept so that retranslateUi can build the reason again in another language; showPage clears
    // it once rows or an empty listing are shown.
    m_lastError = res;
    m_errorReason->setText(failureReason(res));
    m_pageStack->setCurrentWidget(m_errorPage);
    KXLog::write(KXLog::Level::Info, QStringLiteral("KNoteViewWidget::Net Error Code-%1").arg(res));
    // For any other failure an earlier planned retry is dropped, and the page waits for the user.
    if (!isUnreachable(res)) {
        m_retryTimer->stop();
        return;
    }
    const int nSteps = int(sizeof(kRetryDelays) / sizeof(kRetryDelays[0]));
    // The first failure waits 1 second and moves the step to 1; the following ones wait 2, 5 and
    // 10. The fifth waits 30 and the step stays at 4, the last index, so further failures wait 30
    // seconds as well and the array is not overrun.
    m_retryTimer->start(kRetryDelays[qMin(m_retryStep, nSteps - 1)] * 1000);
    m_retryStep = qMin(m_retryStep + 1, nSteps - 1);
}

void KXNoteViewWidget::onCmdFinished(int cmdType, int res, QVariant var)
{
    processCmdResult(cmdType, res, var);
}

void KXNoteViewWidget::onCommandFinished(std::shared_ptr<_KXNoteCommandNodeImp> cmd, int res, QVariant var)
{
    if (!cmd)
        return;
    // Handling a result may wait in a local event loop (a token renewal) where the next
    // result is taken in: each sees its own command, and the outer one gets its back.
    QPointer<KXNoteViewWidget> guard(this);
    // The exchange stores this command and keeps the one being handled. If B arrives while A waits
    // in its event loop, the member holds A, then B, then A again. The local shared pointers keep
    // both records alive meanwhile.
    std::shared_ptr<_KXNoteCommandNodeImp> outer = std::exchange(m_finishedCommand, cmd);
    onCmdFinished(cmd->cmdType, res, var);
    // Handling the result may have deleted this view; its member must then not be written.
    if (guard)
        m_finishedCommand = std::move(outer);
}

void KXNoteViewWidget::onNodeClicked(const QModelIndex& index)
{
    handleClicked(index);
}

void KXNoteViewWidget::onNodeDBClicked(const QModelIndex& index)
{
    handleDoubleClicked(index);
}

void KXNoteViewWidget::onCustomContextMenu(const QPoint& point)
{
    if (!m_contextMenu)
        return;
    // A point beside the rows gives an invalid index, so prepareContextMenu must cope with a menu
    // opened on empty space.
    const QModelIndex index = m_listView ? m_listView->indexAt(point) : QModelIndex();
    prepareContextMenu(index);
    // The menu opens at the cursor, since the given point is in the list's own coordinates and not
    // the screen's. The call returns when the menu has closed.
    m_contextMenu->exec(QCursor::pos());
}

void KXNoteViewWidget::enqueue(std::shared_ptr<_KXNoteCommandNodeImp> cmd)
{
    m_worker->enqueue(std::move(cmd));
}

void KXNoteViewWidget::showPage(QWidget* page)
{
    if (page != m_loadingPage)
        m_loadingMovie->stop();
    // Rows or an empty listing: the service answered again.
    if (page != m_loadingPage && page != m_errorPage) {
        // Resetting the step lets the next failure start at 1 second again, and resetting the
        // error keeps retranslateUi from rewriting an old reason.
        m_retryTimer->stop();
        m_retryStep = 0;
        m_lastError = 0;
    }
    m_pageStack->setCurrentWidget(page);
}

// The retry step and the last error stay as they are: loading is not an answer yet, so the waits
// keep growing if this attempt fails too.
void KXNoteViewWidget::showLoading()
{
    m_loadingMovie->start();
    m_pageStack->setCurrentWidget(m_loadingPage);
}

KXNoteTableModel* KXNoteViewWidget::bindStoreTable(const QString& sName, std::unique_ptr<KXNoteProxyModel> proxy)
{
    m_table = KXNoteDataBase::instance()->getTable(sName);
    // Returning here destroys the proxy held by the unique pointer and leaves m_proxy as it was,
    // so callers have to check for null before they use the model.
    if (!m_table)
        return nullptr;
    auto* model = new KXNoteTableModel(this, m_table->getDB());
    m_table->setModel(model, sName);
    // The store is written through the table only; a value set in the model is a
    // display value until the next select reads what the table holds.
    model->setEditStrategy(QSqlTableModel::OnManualSubmit);
    // The view becomes the parent before the unique pointer lets go, so the proxy has an owner
    // throughout. From then on it is deleted with the view.
    proxy->setParent(this);
    m_proxy = proxy.release();
    m_proxy->setSourceModel(model);
    m_proxy->selectAll();
    // The worker gets the table last, when the model and proxy are joined and the first rows are
    // selected.
    m_worker->setTable(m_table);
    return model;
}

// Call it once per view: the page takes a new layout here, and Qt refuses a second one on the same
// widget.
QLabel* KXNoteViewWidget::buildEmptyLabel(const QString& sText, EmptyLabelPlace place)
{
    auto* label = new QLabel(sText, m_emptyPage);
    label->setObjectName(QStringLiteral("KXEmptyTextLabel"));
    auto* layout = new QVBoxLayout(m_emptyPage);
    if (place == EmptyAboveMiddle)
        layout->addStretch(2);
    layout->addWidget(label, 0, Qt::AlignCenter);
    if (place == EmptyAboveMiddle)
        layout->addStretch(3);
    return label;
}

void KXNoteViewWidget::reloadRows()
{
    if (!m_proxy || !m_proxy->sourceTable())
        return;
    // The filter has to be in place before the rows are selected. Outside a search the key passed
    // is empty, even if m_searchKey still holds an earlier one.
    KXNoteAreaList::setTitleFilter(m_proxy->sourceTable(), m_searching ? m_searchKey : QString());
    m_proxy->selectAll();
    showRowsOrEmpty();
}

// Needs both the proxy and the list to exist. An empty result skips the sort, and either outcome
// goes through showPage, which also ends any planned retry.
void KXNoteViewWidget::showRowsOrEmpty()
{
    if (m_proxy->rowCount() == 0) {
        showPage(m_emptyPage);
        return;
    }
    showPage(m_listView);
    KXNoteAreaList::sortByTimeOrTitle(m_proxy, m_sortType, m_sortOrder);
}

QModelIndex KXNoteViewWidget::selectRowById(const QString& sId)
{
    if (!m_proxy || m_proxy->rowCount() == 0)
        return QModelIndex();
    QModelIndex chosen;
    if (!sId.isEmpty())
        chosen = m_proxy->findRow(QStringLiteral("id"), sId);
    // Row 0 is counted in the proxy, so it is the top of the order now in force; sort before
    // calling if the first row matters.
    if (!chosen.isValid())
        chosen = m_proxy->index(0, 0);
    m_listView->scrollTo(chosen);
    // Setting the current row does not emit clicked, so nothing is opened here. The caller uses
    // the returned index for that.
    m_listView->setCurrentIndex(chosen);
    return chosen;
}

QString KXNoteViewWidget::currentToken()
{
    return KXNoteViewWidgetPrivate::currentToken();
}
