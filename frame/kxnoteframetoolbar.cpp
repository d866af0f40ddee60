/*
 * Builds the search controls and the sort menu and turns their use into calls on the list views.
 * The views arrive through setViews after construction; until then there is no list to search and
 * none to sort. Searching asks the callback for the list shown at that moment, while an order or
 * direction goes to every view in the stored list. Each view keeps its own sorting state, so the
 * menu's direction mark is read back from the list shown whenever the menu opens.
 */
#include "frame/kxnoteframetoolbar.h"

#include "common/kxnoteeventcatalogue.h"
#include "frame/kxnotecoreframe.h"
#include "frame/kxnoteframeevents.h"
#include "frame/kxnotesearchedit.h"
#include "views/kxnotelistview.h"
#include "views/kxnoteviewwidget.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>

#include <memory>

namespace {

const int kSortByTime = 1;
const int kSortByName = 2;
// Lies outside Qt::SortOrder, whose values are 0 and 1, so it cannot be taken for a direction the
// user picked.
const int kOwnDirection = -1;   // each order's own: newest first, A to Z

} // namespace

KXNoteFrameToolbar::KXNoteFrameToolbar(QWidget* owner, QHBoxLayout* searchLayout, QWidget* menuParent,
                                       QObject* parent)
    : QObject(parent)
{
    searchButton = new QPushButton(owner);
    searchButton->setObjectName(QStringLiteral("KXNoteSearchButton"));
    searchButton->setFixedSize(12, 13);
    searchEdit = new KXNoteSearchEdit(owner);
    searchEdit->setObjectName(QStringLiteral("SearchLineEdit"));
    searchEdit->setMaxLength(100);
    closeButton = new QPushButton(owner);
    closeButton->setObjectName(QStringLiteral("KXNoteSearchCloseButton"));
    closeButton->setFixedSize(16, 16);
    closeButton->hide();

    searchLayout->setContentsMargins(3, 3, 3, 3);
    searchLayout->addWidget(searchButton, 0, Qt::AlignLeft);
    searchLayout->addWidget(searchEdit);
    searchLayout->addWidget(closeButton, 0, Qt::AlignRight);
    // Must come before retranslate(), which writes the texts of the actions created here.
    buildSortMenu(menuParent);
    retranslate();
}

void KXNoteFrameToolbar::buildSortMenu(QWidget* menuParent)
{
    sortMenu = new QMenu(menuParent);
    sortMenu->setObjectName(QStringLiteral("KXSortMenu"));
    sortGroup = new QActionGroup(parent());
    sortGroup->setExclusive(true);
    // A QAction whose parent is a QActionGroup joins that group by itself, so the exclusive choice
    // needs no further call.
    byTime = new QAction(sortGroup);
    byName = new QAction(sortGroup);
    for (QAction* action : {byTime, byName}) {
        action->setCheckable(true);
        sortMenu->addAction(action);
    }
    byTime->setChecked(true);

    // The direction of either order; choosing Time or Name again starts from its own.
    sortMenu->addSeparator();
    auto* directions = new QActionGroup(parent());
    directions->setExclusive(true);
    m_ascending = new QAction(directions);
    m_ascending->setObjectName(QStringLiteral("KXSortAscendingAction"));
    m_descending = new QAction(directions);
    m_descending->setObjectName(QStringLiteral("KXSortDescendingAction"));
    for (QAction* action : {m_ascending, m_descending}) {
        action->setCheckable(true);
        sortMenu->addAction(action);
    }
    m_descending->setChecked(true);
    connect(directions, &QActionGroup::triggered, this, &KXNoteFrameToolbar::onDirectionChosen);
}

void KXNoteFrameToolbar::setViews(const QList<KXNoteViewWidget*>& views, std::function<KXNoteViewWidget*()> currentView)
{
    m_views = views;
    m_currentView = std::move(currentView);
}

void KXNoteFrameToolbar::search() const
{
    if (KXNoteViewWidget* view = m_currentView ? m_currentView() : nullptr)
        view->search(searchEdit->text());
}

// QLineEdit::setText does not emit textEdited, so the new search and the hiding of the button are
// done here.
void KXNoteFrameToolbar::clearSearch()
{
    searchEdit->setText(QString());
    search();
    closeButton->hide();
}

void KXNoteFrameToolbar::focusSearch()
{
    searchEdit->setFocus(Qt::ShortcutFocusReason);
    searchEdit->selectAll();
}

void KXNoteFrameToolbar::leaveSearch()
{
    if (!searchEdit->text().isEmpty())
        clearSearch();
    KXNoteViewWidget* view = m_currentView ? m_currentView() : nullptr;
    if (!view)
        return;
    KXNoteListView* list = view->listView();
    if (list && list->isVisible()) {
        list->setFocus(Qt::ShortcutFocusReason);
        return;
    }
    // The view holds the focus as a marker: if it still has it when the list returns, the user has
    // not moved on.
    view->setFocus(Qt::ShortcutFocusReason);
    if (!list || !view->pageStack())
        return;
    // Clearing the search lists again behind the loading page: the list takes the keys
    // when it is back, unless the user has gone elsewhere meanwhile.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(view->pageStack(), &QStackedWidget::currentChanged, list, [view, list, connection]() {
        // The stack may switch to another page first; the connection stays until a switch leaves
        // the list visible, then ends whether or not the focus moves.
        if (!list->isVisible())
            return;
        QObject::disconnect(*connection);
        if (view->hasFocus())
            list->setFocus(Qt::OtherFocusReason);
    });
}

// Emptying has to search here, because KXNoteSearchEdit sends no searchKey for Enter in an empty
// box.
void KXNoteFrameToolbar::onTextEdited(const QString& sKey)
{
    if (sKey.isEmpty())
        search();
    closeButton->setVisible(!sKey.isEmpty());
}

void KXNoteFrameToolbar::showSortMenu(const QPoint& globalPoint)
{
    // setChecked does not emit the group's triggered signal, so marking the direction does not run
    // onDirectionChosen and reorders nothing.
    if (KXNoteViewWidget* view = m_currentView ? m_currentView() : nullptr)
        (view->effectiveSortOrder() == Qt::AscendingOrder ? m_ascending : m_descending)->setChecked(true);
    sortMenu->exec(globalPoint);
}

int KXNoteFrameToolbar::sortTypeOf(const QAction* action) const
{
    return action == byTime ? kSortByTime : action == byName ? kSortByName : 0;
}

// Expects byTime or byName: any other action sends no event, yet the views are still given type 0.
void KXNoteFrameToolbar::sortBy(QAction* action)
{
    const int nSortType = sortTypeOf(action);
    if (nSortType == kSortByTime)
        KXNoteFrameEvents::send(KXNoteEvent::actionTimeSort);
    else if (nSortType == kSortByName)
        KXNoteFrameEvents::send(KXNoteEvent::actionNameSort);
    for (KXNoteViewWidget* view : qAsConst(m_views)) {
        // The direction is reset before the type changes, so one picked under the old order is not
        // carried over: Name after Time descending starts from A to Z.
        view->setSortOrder(kOwnDirection, false);
        view->setSortType(nSortType);
    }
}

void KXNoteFrameToolbar::onDirectionChosen(QAction* action)
{
    const int nOrder = action == m_ascending ? Qt::AscendingOrder : Qt::DescendingOrder;
    for (KXNoteViewWidget* view : qAsConst(m_views))
        view->setSortOrder(nOrder);
}

// The texts are looked up in the translation context of KXNoteCoreFrame, not of this class.
void KXNoteFrameToolbar::retranslate()
{
    searchEdit->setPlaceholderText(KXNoteCoreFrame::tr("Search"));
    byTime->setText(KXNoteCoreFrame::tr("Sort by Time"));
    byName->setText(KXNoteCoreFrame::tr("Sort by Name"));
    m_ascending->setText(KXNoteCoreFrame::tr("Ascending"));
    m_descending->setText(KXNoteCoreFrame::tr("Descending"));
}
