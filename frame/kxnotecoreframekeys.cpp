// The workspace's keyboard commands. They live in the frame so every host gets them,
// and they are shown beside the menu entries and in the tool tips they stand for.
#include "frame/kxnotecoreframe_p.h"

#include "common/kxcustomaction.h"
#include "views/kxmynotemenus.h"
#include "views/kxmynoteviewwidget.h"
#include "frame/kxnotecoreframe.h"
#include "views/kxnotelistview.h"
#include "views/kxnoteproxymodel.h"
#include "views/kxmyshareviewwidget.h"
#include "frame/kxnotesearchedit.h"
#include "views/kxsharetomeviewwidget.h"
#include "tree/kxnotetreewidget.h"
#include "views/kxtrashviewwidget.h"
#include "host/kxwebview.h"

#include <QAction>
#include <QFontMetrics>
#include <QMenu>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>

namespace {

const int kFolderRowType = 1;

QString keyText(const QAction* action)
{
    return action->shortcut().toString(QKeySequence::NativeText);
}

QString withKeys(const QString& sText, const QAction* action)
{
    QStringList keys;
    for (const QKeySequence& key : action->shortcuts())
        keys << key.toString(QKeySequence::NativeText);
    return keys.isEmpty() ? sText : sText + QStringLiteral(" (") + keys.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Menu entries only show the key: the frame's own action does the work.
void showKey(QAction* entry, const QAction* command)
{
    if (!entry)
        return;
    entry->setShortcut(command->shortcut());
    entry->setShortcutContext(Qt::WidgetShortcut);
}

// The New menu draws its entries itself; the key goes to the right of the text.
QLabel* showKey(KXCustomAction* entry, const QAction* command)
{
    QWidget* widget = entry->defaultWidget();
    auto* layout = widget ? qobject_cast<QHBoxLayout*>(widget->layout()) : nullptr;
    if (!layout)
        return nullptr;
    auto* label = new QLabel(keyText(command), widget);
    label->setObjectName(QStringLiteral("KXActionShortcutLabel"));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addSpacing(16);
    layout->addWidget(label);
    return label;
}

} // namespace

void KXNoteCoreFramePrivate::buildShortcuts()
{
    auto command = [this](const QList<QKeySequence>& keys, Qt::ShortcutContext context,
                          const QList<QWidget*>& widgets) {
        auto* action = new QAction(this);
        action->setShortcuts(keys);
        action->setShortcutContext(context);
        for (QWidget* widget : widgets)
            widget->addAction(action);
        return action;
    };
    // Keys that act on a list or the tree work only there, never while typing in the
    // note page; the line editors keep their own Backspace and Delete.
    const QList<QWidget*> panes{KXNoteLeftWidget, KXNoteCentralWidget};
    keyRename = command({QKeySequence(Qt::Key_F2)}, Qt::WidgetWithChildrenShortcut, panes);
    keyDelete = command({QKeySequence(Qt::Key_Delete)}, Qt::WidgetWithChildrenShortcut, panes);
    keyBack = command({QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::ALT + Qt::Key_Left)},
                      Qt::WidgetWithChildrenShortcut, panes);
    keyNewNote = command({QKeySequence(Qt::CTRL + Qt::Key_N)}, Qt::WidgetWithChildrenShortcut, {frame});
    keyNewFolder = command({QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_N)}, Qt::WidgetWithChildrenShortcut, {frame});
    keySearch = command({QKeySequence(Qt::CTRL + Qt::Key_F)}, Qt::WidgetWithChildrenShortcut, {frame});
    keyLeaveSearch = command({QKeySequence(Qt::Key_Escape)}, Qt::WidgetShortcut, {searchEdit});

    connect(keyRename, &QAction::triggered, this, &KXNoteCoreFramePrivate::onKeyRename);
    connect(keyDelete, &QAction::triggered, this, &KXNoteCoreFramePrivate::onKeyDelete);
    connect(keyBack, &QAction::triggered, this, &KXNoteCoreFramePrivate::onReturnClicked);
    connect(keyNewNote, &QAction::triggered, this, &KXNoteCoreFramePrivate::onActionNewNote);
    connect(keyNewFolder, &QAction::triggered, this, &KXNoteCoreFramePrivate::onActionCreateFolder);
    connect(keySearch, &QAction::triggered, this, &KXNoteCoreFramePrivate::onKeySearch);
    connect(keyLeaveSearch, &QAction::triggered, this, &KXNoteCoreFramePrivate::onKeyLeaveSearch);
    showShortcutsInMenus();
    applyShortcutTexts();
    connectKeyboardFocus();
}

void KXNoteCoreFramePrivate::connectKeyboardFocus()
{
    // Enter on a note in a list: go on in its page.
    for (KXNoteViewWidget* view : {static_cast<KXNoteViewWidget*>(myNoteView),
                                   static_cast<KXNoteViewWidget*>(shareToMeView),
                                   static_cast<KXNoteViewWidget*>(myShareView)}) {
        connect(view, &KXNoteViewWidget::focusPageRequested, this, [this]() {
            if (KXNoteStackedWidget->currentWidget() == pageNote)
                webView->setFocus(Qt::OtherFocusReason);
        });
    }
    // A new note: typing starts in its title.
    connect(myNoteView, &KXMyNoteViewWidget::noteCreated, this, [this]() { webView->focusTitle(); });

    // Tab goes tree, toolbar, list, page.
    QList<QWidget*> chain{newButton, treeWidget->findChild<QWidget*>(QStringLiteral("KXNoteTreeView")),
                          KXReturnPushButton, searchButton, searchEdit, searchCloseButton, KXOrderPushButton};
    for (KXNoteViewWidget* view : {static_cast<KXNoteViewWidget*>(myNoteView),
                                   static_cast<KXNoteViewWidget*>(shareToMeView),
                                   static_cast<KXNoteViewWidget*>(myShareView),
                                   static_cast<KXNoteViewWidget*>(trashView)}) {
        if (view->listView())
            chain << view->listView();
    }
    chain << webView;
    chain.removeAll(nullptr);
    for (int i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain.at(i - 1), chain.at(i));
}

void KXNoteCoreFramePrivate::showShortcutsInMenus()
{
    // Each entry is as wide as it needs: equal key columns keep the keys in line.
    const QList<QLabel*> keys{showKey(actNewNote, keyNewNote), showKey(actNewFolder, keyNewFolder)};
    QFont font = newMenu->font();
    font.setPixelSize(12);   // the sheet's size for the keys
    int nWidth = 0;
    for (QLabel* key : keys)
        nWidth = key ? qMax(nWidth, QFontMetrics(font).horizontalAdvance(key->text()) + 4) : nWidth;
    for (QLabel* key : keys) {
        if (key)
            key->setFixedWidth(nWidth);
    }
    // The tree's folder menu: New Note, New Folder, From Template, Rename, Move, Remove.
    const QList<QAction*> treeEntries = treeWidget->menuActions();
    if (treeEntries.size() == 6) {
        showKey(treeEntries.at(0), keyNewNote);
        showKey(treeEntries.at(1), keyNewFolder);
        showKey(treeEntries.at(3), keyRename);
        showKey(treeEntries.at(5), keyDelete);
    }
    if (KXMyNoteMenus* menus = myNoteView->menus()) {
        showKey(menus->action(KXMyNoteMenus::NewNote), keyNewNote);
        showKey(menus->action(KXMyNoteMenus::NewFolder), keyNewFolder);
        showKey(menus->action(KXMyNoteMenus::Rename), keyRename);
        showKey(menus->action(KXMyNoteMenus::Remove), keyDelete);
    }
    showKey(trashView->removeAction(), keyDelete);
}

void KXNoteCoreFramePrivate::applyShortcutTexts()
{
    if (!keyBack)
        return;
    newButton->setToolTip(withKeys(KXNoteCoreFrame::tr("New"), keyNewNote));
    KXReturnPushButton->setToolTip(withKeys(KXNoteCoreFrame::tr("Return to the previous page"), keyBack));
    searchEdit->setToolTip(withKeys(KXNoteCoreFrame::tr("Search"), keySearch));
}

bool KXNoteCoreFramePrivate::focusInside(const QWidget* widget) const
{
    const QWidget* focus = QApplication::focusWidget();
    return widget && focus && (focus == widget || widget->isAncestorOf(focus));
}

void KXNoteCoreFramePrivate::onKeyRename()
{
    if (focusInside(treeWidget)) {
        treeWidget->renameCurrent();
        return;
    }
    KXNoteListView* list = myNoteView->listView();
    if (KXCenterStackedWidget->currentWidget() != myNoteView || !list || !myNoteView->proxy())
        return;
    const QModelIndex current = list->currentIndex();
    if (!current.isValid())
        return;
    // A folder opens its name editor in the list; a note's title is edited in its page.
    if (myNoteView->proxy()->fieldText(current, QStringLiteral("type")).toInt() == kFolderRowType)
        myNoteView->onActionRename();
    else if (KXNoteStackedWidget->currentWidget() == pageNote)
        webView->setFocus(Qt::ShortcutFocusReason);
}

void KXNoteCoreFramePrivate::onKeyDelete()
{
    if (focusInside(treeWidget)) {
        const QString sFolderId = treeWidget->currentFolderId();
        if (!sFolderId.isEmpty())
            onRemoveFolder(sFolderId);
        return;
    }
    QWidget* current = KXCenterStackedWidget->currentWidget();
    // Both ask before anything goes.
    if (current == myNoteView)
        myNoteView->onActionRemove();
    else if (current == trashView)
        trashView->onActionRemove();
}

void KXNoteCoreFramePrivate::onKeySearch()
{
    searchEdit->setFocus(Qt::ShortcutFocusReason);
    searchEdit->selectAll();
}

void KXNoteCoreFramePrivate::onKeyLeaveSearch()
{
    if (!searchEdit->text().isEmpty())
        onSearchCloseClicked();
    KXNoteViewWidget* view = currentContentView();
    if (view && view->listView() && view->listView()->isVisible())
        view->listView()->setFocus(Qt::ShortcutFocusReason);
    else if (view)
        view->setFocus(Qt::ShortcutFocusReason);
}
