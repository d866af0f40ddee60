#include "frame/kxnotecoreframe_p.h"

#include "common/kxcustomaction.h"
#include "views/kxmynoteviewwidget.h"
#include "views/kxmyshareviewwidget.h"
#include "frame/kxnotecoreframe.h"
#include "store/kxnotedatabase.h"
#include "frame/kxnoteframenewmenu.h"
#include "frame/kxnoteframenotepane.h"
#include "frame/kxnoteframesharing.h"
#include "frame/kxnoteframestyle.h"
#include "frame/kxnoteframetoolbar.h"
#include "frame/kxnotesearchedit.h"
#include "views/kxnotelistview.h"
#include "tree/kxnotetreewidget.h"
#include "service/kxnoteviewwidget_p.h"
#include "views/kxsharetomeviewwidget.h"
#include "views/kxtrashviewwidget.h"
#include "host/kxwebview.h"

#include <QActionGroup>
#include <QPushButton>
#include <QTimer>

namespace {

const int kCheckInterval = 1000;

} // namespace

KXNoteCoreFramePrivate::KXNoteCoreFramePrivate(KXNoteCoreFrame* owner)
    : QObject(owner)
    , frame(owner)
{
    checkTimer = new QTimer(this);
    checkTimer->setInterval(kCheckInterval);
    connect(checkTimer, &QTimer::timeout, this, &KXNoteCoreFramePrivate::onCheckTimeOut);
}

KXNoteCoreFramePrivate::~KXNoteCoreFramePrivate()
{
    checkTimer->stop();
    folderHistory.clear();
}

void KXNoteCoreFramePrivate::setupUi(QWidget* form)
{
    Ui_KXNoteCoreFrame::setupUi(form);
}

void KXNoteCoreFramePrivate::init()
{
    setupUi(frame);
    KXNoteFrameStyle::apply(frame);
    splitter->setHandleWidth(1);
    splitter->setChildrenCollapsible(false);
    buildNewArea();
    buildToolbar();
    openNoteStore();
    buildPages();
    buildContentViews();
    buildNotePage();
    buildNavigator();
    checkTimer->start();
    connectToolbar();
    buildShortcuts();
    applyAccessibleTexts();
    initialised = true;
}

void KXNoteCoreFramePrivate::buildNewArea()
{
    newArea = new KXNoteFrameNewMenu(KXNoteLeftWidget, this);
    newWidget = newArea->strip;
    newButton = newArea->button;
    newMenu = newArea->menu;
    actNewNote = newArea->newNote;
    actNewFolder = newArea->newFolder;
    actFromTemplate = newArea->fromTemplate;

    treeWidget = new KXNoteTreeWidget(frame);
    LeftLayout->addWidget(newWidget);
    LeftLayout->addWidget(treeWidget);
    LeftLayout->setSpacing(0);

    connect(newButton, &QPushButton::clicked, this, &KXNoteCoreFramePrivate::onShowNewMenu);
    connect(actNewNote, &QAction::triggered, this, &KXNoteCoreFramePrivate::onActionNewNote);
    connect(actNewFolder, &QAction::triggered, this, &KXNoteCoreFramePrivate::onActionCreateFolder);
    connect(actFromTemplate, &QAction::triggered, this, &KXNoteCoreFramePrivate::onActionCreateTemp);
    connectPanel();
}

void KXNoteCoreFramePrivate::connectPanel()
{
    using P = KXNoteCoreFramePrivate;
    connect(treeWidget, &KXNoteTreeWidget::treeNodeClicked, this, &P::onTreeNodeClicked);
    connect(treeWidget, &KXNoteTreeWidget::beginSetName, this, &P::onTreeSetName);
    connect(treeWidget, &KXNoteTreeWidget::createNewDoc, this, &P::onCreateNewDoc);
    connect(treeWidget, &KXNoteTreeWidget::createNewFolder, this, &P::onCreateNewFolder);
    connect(treeWidget, &KXNoteTreeWidget::removeFolder, this, &P::onRemoveFolder);
    connect(treeWidget, &KXNoteTreeWidget::moveFolder, this, &P::onMoveFolder);
    connect(treeWidget, &KXNoteTreeWidget::dropFromTree, this, &P::onDropFromTree);
    connect(treeWidget, &KXNoteTreeWidget::dropFromFile, this, &P::onDropFromFile);
    connect(treeWidget, &KXNoteTreeWidget::dropFromShare, this, &P::onDropFromShare);
}

void KXNoteCoreFramePrivate::buildToolbar()
{
    toolbar = new KXNoteFrameToolbar(frame, horizontalLayout_2, KXCenterToolwidget, this);
    searchButton = toolbar->searchButton;
    searchEdit = toolbar->searchEdit;
    searchCloseButton = toolbar->closeButton;
    sortMenu = toolbar->sortMenu;
    actSortByTime = toolbar->byTime;
    actSortByName = toolbar->byName;
    connect(toolbar->sortGroup, &QActionGroup::triggered, this, &KXNoteCoreFramePrivate::onSortChanged);

    KXReturnPushButton->setToolTip(KXNoteCoreFrame::tr("Return to the previous page"));
    KXReturnPushButton->setEnabled(false);
    KXOrderPushButton->setToolTip(KXNoteCoreFrame::tr("Sorting criteria for notes"));
    KXOrderPushButton->setContextMenuPolicy(Qt::CustomContextMenu);
}

void KXNoteCoreFramePrivate::openNoteStore()
{
    // Not checked here: a store that failed to open shows as empty lists.
    KXNoteDataBase::instance()->initMemoryDB();
}

void KXNoteCoreFramePrivate::buildPages()
{
    notePane = new KXNoteFrameNotePane(*this, this);
    emptyLabel = notePane->emptyLabel;
    folderLabel = notePane->folderLabel;
    loadingLabel = notePane->loadingLabel;
    loadingMovie = notePane->loadingMovie;
}

void KXNoteCoreFramePrivate::buildContentViews()
{
    // Created in this order, shown in the order of the stack below.
    myNoteView = new KXMyNoteViewWidget(frame);
    myNoteView->initView();
    shareToMeView = new KXShareToMeViewWidget(frame);
    shareToMeView->initView();
    trashView = new KXTrashViewWidget(frame);
    trashView->initView();
    myShareView = new KXMyShareViewWidget(frame);
    myShareView->initView();
    KXCenterStackedWidget->addWidget(myNoteView);
    KXCenterStackedWidget->addWidget(shareToMeView);
    KXCenterStackedWidget->addWidget(myShareView);
    KXCenterStackedWidget->addWidget(trashView);
    KXCenterStackedWidget->setCurrentWidget(myNoteView);
    // Sorting reaches the lists in this order.
    toolbar->setViews({myNoteView, shareToMeView, myShareView, trashView}, [this]() { return currentContentView(); });
    connectContentViews();
}

void KXNoteCoreFramePrivate::connectContentViews()
{
    connect(myNoteView, &KXNoteViewWidget::folderClicked, this, &KXNoteCoreFramePrivate::onFolderClicked);
    connect(trashView, &KXTrashViewWidget::restored, this, &KXNoteCoreFramePrivate::onTrashRestored);
    connect(myNoteView, &KXMyNoteViewWidget::pageRemoved, notePane, &KXNoteFrameNotePane::onPageRemoved);
    if (!treeWidget)
        return;
    connect(myNoteView, &KXMyNoteViewWidget::notifyTree, treeWidget, &KXNoteTreeWidget::onNotifyTree);
    connect(myNoteView, &KXMyNoteViewWidget::notifyTreeFolder, treeWidget, &KXNoteTreeWidget::onNotifyTreeFolder);
    connect(myNoteView, &KXMyNoteViewWidget::notifyTreeRemove, treeWidget, &KXNoteTreeWidget::onNotifyTreeRemove);
    connect(myNoteView, &KXMyNoteViewWidget::notifyTreeMove, treeWidget, &KXNoteTreeWidget::onNotifyTreeMove);
    // The tree looks for folders it misses (made by a request whose answer was lost).
    connect(myNoteView, &KXMyNoteViewWidget::treeMayDiffer, treeWidget, [this]() {
        treeWidget->reloadFolder(KXNoteViewWidgetPrivate::currentToken(), treeWidget->getMyNotesRootId());
    });
    connect(shareToMeView, &KXShareToMeViewWidget::updateUnReadNum, treeWidget, &KXNoteTreeWidget::onUpdateUnRead);
}

void KXNoteCoreFramePrivate::buildNotePage()
{
    webView = notePane->buildNotePage();
    // The Recycle Bin opens no pages.
    for (KXNoteViewWidget* view : {static_cast<KXNoteViewWidget*>(myNoteView),
                                   static_cast<KXNoteViewWidget*>(shareToMeView),
                                   static_cast<KXNoteViewWidget*>(myShareView)})
        connect(view, &KXNoteViewWidget::nodeClicked, this, &KXNoteCoreFramePrivate::onNodeClicked);
    connect(webView, &KXWebView::velTitleChanged, this, &KXNoteCoreFramePrivate::onTitleChanged);
    connect(webView, &KXWebView::tokenInvalid, this, &KXNoteCoreFramePrivate::onTokenInvalid);
    sharing = new KXNoteFrameSharing(pageNote, myNoteView, myShareView, shareToMeView,
                                     [this]() { return currentContentView(); }, frame, this);
    connect(webView, &KXWebView::velTitleChanged, sharing, &KXNoteFrameSharing::onTitleChanged);
    // The page reached the service: a list waiting to ask again need not wait longer.
    connect(webView, &KXWebView::pageSaved, this, [this] {
        if (KXNoteViewWidget* view = currentContentView())
            view->retryNowIfWaiting();
    });
}

void KXNoteCoreFramePrivate::connectToolbar()
{
    connect(searchEdit, &KXNoteSearchEdit::searchKey, this, &KXNoteCoreFramePrivate::onSearchFile);
    connect(searchEdit, &QLineEdit::textEdited, this, &KXNoteCoreFramePrivate::onTextChanged);
    connect(searchButton, &QPushButton::clicked, this, &KXNoteCoreFramePrivate::onSearchClicked);
    connect(searchCloseButton, &QPushButton::clicked, this, &KXNoteCoreFramePrivate::onSearchCloseClicked);
    connect(KXOrderPushButton, &QPushButton::clicked, this, &KXNoteCoreFramePrivate::onShowSortMenu);
    connect(KXReturnPushButton, &QPushButton::clicked, this, &KXNoteCoreFramePrivate::onReturnClicked);
}

void KXNoteCoreFramePrivate::retranslate()
{
    newArea->retranslate();
    toolbar->retranslate();
    KXReturnPushButton->setToolTip(KXNoteCoreFrame::tr("Return to the previous page"));
    KXOrderPushButton->setToolTip(KXNoteCoreFrame::tr("Sorting criteria for notes"));
    notePane->retranslate();
    applyShortcutTexts();
    applyAccessibleTexts();
    const QString sToken = myNoteView->updateUserToken();
    if (!sToken.isEmpty())
        webView->resetLanguage(sToken);
}

void KXNoteCoreFramePrivate::applyAccessibleTexts()
{
    // What a screen reader says for each control: a short name and what it does.
    struct Line {
        QWidget* widget;
        QString name;
        QString description;
    };
    const Line lines[] = {
        {newButton, KXNoteCoreFrame::tr("New"), KXNoteCoreFrame::tr("Make a new note or folder")},
        {treeWidget ? treeWidget->findChild<QWidget*>(QStringLiteral("KXNoteTreeView")) : nullptr,
         KXNoteCoreFrame::tr("Folders"),
         KXNoteCoreFrame::tr("My Notes with your folders, Shared To Me, My Share and Recycle Bin")},
        {KXReturnPushButton, KXNoteCoreFrame::tr("Back"), KXNoteCoreFrame::tr("Return to the previous page")},
        {searchButton, KXNoteCoreFrame::tr("Search"), KXNoteCoreFrame::tr("Search the list shown")},
        {searchEdit, KXNoteCoreFrame::tr("Search text"),
         KXNoteCoreFrame::tr("Type words and press Enter to search the list shown")},
        {searchCloseButton, KXNoteCoreFrame::tr("Clear search"),
         KXNoteCoreFrame::tr("Clear the search text and show the whole list")},
        {KXOrderPushButton, KXNoteCoreFrame::tr("Sort"), KXNoteCoreFrame::tr("Sorting criteria for notes")},
        {myNoteView->listView(), KXNoteCoreFrame::tr("Notes and folders"),
         KXNoteCoreFrame::tr("The folders and notes of the folder shown")},
        {shareToMeView->listView(), KXNoteCoreFrame::tr("Shared To Me"),
         KXNoteCoreFrame::tr("Notes that others share with you")},
        {myShareView->listView(), KXNoteCoreFrame::tr("My Share"), KXNoteCoreFrame::tr("Notes that you share")},
        {trashView->listView(), KXNoteCoreFrame::tr("Recycle Bin"), KXNoteCoreFrame::tr("Deleted notes and folders")},
        {webView, KXNoteCoreFrame::tr("Note page"), KXNoteCoreFrame::tr("The selected note, to read and edit")},
        {myNoteView->findChild<QWidget*>(QStringLiteral("NoteDefaultPushButton")), KXNoteCoreFrame::tr("New Note"),
         KXNoteCoreFrame::tr("Make a new note in this folder")},
        {treeWidget ? treeWidget->findChild<QWidget*>(QStringLiteral("KXUnreadButton")) : nullptr,
         KXNoteCoreFrame::tr("Unread shares"), KXNoteCoreFrame::tr("Notes shared with you that you have not read")},
    };
    for (const Line& line : lines) {
        if (!line.widget)
            continue;
        line.widget->setAccessibleName(line.name);
        line.widget->setAccessibleDescription(line.description);
    }
}

void KXNoteCoreFramePrivate::resizeSplitter(int nWidth)
{
    if (!splitter || nWidth <= 0)
        return;
    splitter->setSizes({200, 210, nWidth - 410});
    splitter->update();
}
