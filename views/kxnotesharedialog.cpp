/*
 * Runs the window in which a user shares one note: it finds people, gives or changes their
 * permission and stops the sharing. Requests pass through enqueue() to the dialog's own worker,
 * and results come back to onCmdFinished(), which shows them, refreshes the buttons and counts
 * them off m_pending. A change never edits the recipient list itself: afterChange() asks for the
 * list again. Both lists are cleared and refilled with each accepted answer, so people are tracked
 * by account, not by row. Callers enter through manage(), which runs the dialog modally or hands
 * over to an installed opener.
 */
#include "views/kxnotesharedialog.h"

#include "views/kxnoteviewwidget.h"
#include "service/kxnoteresultcodes.h"
#include "service/kxnoteviewwidget_p.h"
#include "host/kxqmessagebox.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using Worker = KXNoteViewWidgetPrivate;
using namespace KXNoteResult;

// Sent as the length of each request, which starts at 0; enqueue() never asks for a later page, so
// typing a narrower search is the way to people further down.
const int kPeoplePage = 50;
// These two strings are both the data of the permission boxes and the values sent and compared in
// results, so they stay untranslated; permissionText() and fillPermissionBox() supply the words
// the user sees.
const char* const kRead = "read";
const char* const kEdit = "edit";

// Pairs a result code with untranslated text. refusalMessage() translates it when it is shown, so
// the message follows the current language; the context in QT_TRANSLATE_NOOP must stay the class
// name or tr() would not find the translation.
struct Refusal {
    int code;
    const char* text;
};

// What a refused request means to the person sharing, and what to do next.
const Refusal kRefusals[] = {
    {code(ServiceError::DataNotExist), QT_TRANSLATE_NOOP("KXNoteShareDialog",
                              "That person or this note is no longer there. Close this window, refresh the list and try again.")},
    {code(ServiceError::Rejected), QT_TRANSLATE_NOOP("KXNoteShareDialog",
                              "The note service did not accept this request. Choose someone other than yourself and try again.")},
    {code(Transport::Unauthorized),
     QT_TRANSLATE_NOOP("KXNoteShareDialog", "Your sign-in has ended. Log in again, then share the note.")},
    {code(ServiceError::SignIn),
     QT_TRANSLATE_NOOP("KXNoteShareDialog", "Your sign-in has ended. Log in again, then share the note.")},
    {code(Transport::Unavailable), QT_TRANSLATE_NOOP("KXNoteShareDialog",
                              "The note service is not available right now. Try again in a moment.")},
    {code(ServiceError::Storage), QT_TRANSLATE_NOOP("KXNoteShareDialog",
                              "The note service could not store the change. Try again in a moment.")},
    {code(Envelope::Invalid), QT_TRANSLATE_NOOP("KXNoteShareDialog",
                           "The note service sent an answer that cannot be read. Try again in a moment.")},
};

// A function-local static, built on first use, so setOpener() works however early it is called. It
// starts out empty, which manage() reads as "show the real dialog".
KXNoteShareDialog::Opener& opener()
{
    static KXNoteShareDialog::Opener s_opener;
    return s_opener;
}

// The service's errCodes are five digits; below them a positive result is an HTTP status.
const int kFirstErrCode = 10000;

// True for 1 to 9999: 504 counts as a transport failure, 10000 is already a service code, and zero
// or a negative result is neither.
bool isTransportFailure(int res)
{
    // The refused token (Transport::Unauthorized) has its own text above.
    return res > 0 && res < kFirstErrCode;
}

// Builds the row for a person of either list. The caller owns the item until appendRow() hands it
// to a model.
QStandardItem* personItem(const QVariantMap& person)
{
    const QString name = person.value(QStringLiteral("name")).toString();
    const QString account = person.value(QStringLiteral("username")).toString();
    // Name "Bob" with account "bob17" gives "Bob (bob17)"; an empty name, or one equal to the
    // account, gives the account alone. The two-argument arg() fills both places at once, so a
    // "%2" inside a name is not taken for a placeholder.
    auto* item = new QStandardItem(name == account || name.isEmpty()
                                       ? account : QStringLiteral("%1 (%2)").arg(name, account));
    item->setEditable(false);
    // The account is the row's identity: selection, requests and displayName() go by it, never by
    // the visible text.
    item->setData(account, KXNoteShareDialog::AccountRole);
    // Messages and questions use this shorter name; it falls back to the account, so they have
    // something to call the person.
    item->setData(name.isEmpty() ? account : name, KXNoteShareDialog::NameRole);
    item->setToolTip(account);
    return item;
}

} // namespace

KXNoteShareDialog::KXNoteShareDialog(const QString& sPageId, const QString& sTitle, QWidget* parent)
    : KXSkinDialog(parent)
    , m_pageId(sPageId)
    , m_noteTitle(sTitle)
    , m_worker(new KXNoteViewWidgetPrivate(nullptr))
    , m_searchTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("KXNoteShareDialog"));
    setMinimumSize(520, 560);
    // Without a current user the worker is left with no user name set.
    if (const std::shared_ptr<IKXRecord> user = KXNoteViewWidgetPrivate::currentUser())
        m_worker->setUserName(user->stringValue(QStringLiteral("username")));
    // The widgets must exist before retranslate(), which sets the text on each of them.
    buildContent();
    retranslate();
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(SearchDelayMs);
    connect(m_searchTimer, &QTimer::timeout, this, &KXNoteShareDialog::onSearchTimeout);
    // Queued, so results are handled from the event loop: the two requests made below cannot be
    // answered before the constructor has returned.
    connect(m_worker, &KXNoteViewWidgetPrivate::cmdFinished, this, &KXNoteShareDialog::onCmdFinished,
            Qt::QueuedConnection);
    // Fills both lists at once. The search box is still empty, so the first search carries an
    // empty text; m_pending is then 2, and idle() waits for the second answer.
    listRecipients();
    onSearchTimeout();
}

KXNoteShareDialog::~KXNoteShareDialog()
{
    // The worker was made without a parent, so the dialog has to delete it, and it is stopped
    // first.
    m_worker->stop();
    delete m_worker;
}

// Returns whether sharing was changed, not how the window was closed: someone who shares and then
// presses Close still gets true. An empty page id shows nothing and returns false.
bool KXNoteShareDialog::manage(const QString& sPageId, const QString& sTitle, QWidget* parent)
{
    if (sPageId.isEmpty())
        return false;
    if (opener())
        return opener()(sPageId, sTitle, parent);
    KXNoteShareDialog dialog(sPageId, sTitle, parent);
    dialog.exec();
    return dialog.hasChanged();
}

// Replaces the dialog for every later manage() call; an empty opener brings the dialog back.
void KXNoteShareDialog::setOpener(Opener fnOpener)
{
    opener() = std::move(fnOpener);
}

void KXNoteShareDialog::buildContent()
{
    auto* layout = new QVBoxLayout(contentWidget());
    layout->setContentsMargins(30, 12, 30, 20);
    layout->setSpacing(8);

    m_noteLabel = new QLabel(this);
    m_noteLabel->setObjectName(QStringLiteral("DialogContentLabel"));
    // The title is the user's own text: as plain text, a title such as "<b>x</b>" shows literally
    // instead of being read as markup.
    m_noteLabel->setTextFormat(Qt::PlainText);
    m_findLabel = new QLabel(this);
    m_findLabel->setObjectName(QStringLiteral("DialogContentLabel"));

    m_searchEdit = new QLineEdit(this);
    m_searchEdit->setObjectName(QStringLiteral("KXShareSearchEdit"));
    m_searchEdit->setClearButtonEnabled(true);
    // The label names the field for screen readers, which is why retranslate() gives the field no
    // accessible name.
    m_findLabel->setBuddy(m_searchEdit);
    m_permissionBox = new QComboBox(this);
    m_permissionBox->setObjectName(QStringLiteral("KXSharePermissionBox"));
    m_shareButton = new QPushButton(this);
    m_shareButton->setObjectName(QStringLiteral("DefaultPushButton"));
    // Stays off until onSelectionChanged() finds a selected person; the recipient controls below
    // start the same way.
    m_shareButton->setEnabled(false);
    auto* findRow = new QHBoxLayout;
    findRow->addWidget(m_searchEdit, 1);
    findRow->addWidget(m_permissionBox);
    findRow->addWidget(m_shareButton);

    m_peopleModel = new QStandardItemModel(this);
    m_peopleView = new QListView(this);
    m_peopleView->setObjectName(QStringLiteral("KXSharePeopleList"));
    m_peopleView->setModel(m_peopleModel);
    m_peopleView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_peopleView->setEditTriggers(QAbstractItemView::NoEditTriggers);

    m_recipientsLabel = new QLabel(this);
    m_recipientsLabel->setObjectName(QStringLiteral("DialogContentLabel"));
    m_recipientsModel = new QStandardItemModel(this);
    m_recipientsView = new QListView(this);
    m_recipientsView->setObjectName(QStringLiteral("KXShareRecipientList"));
    m_recipientsView->setModel(m_recipientsModel);
    m_recipientsView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_recipientsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_recipientsLabel->setBuddy(m_recipientsView);

    m_recipientPermissionBox = new QComboBox(this);
    m_recipientPermissionBox->setObjectName(QStringLiteral("KXShareRecipientPermissionBox"));
    m_recipientPermissionBox->setEnabled(false);
    m_removeButton = new QPushButton(this);
    m_removeButton->setObjectName(QStringLiteral("NormalPushButton"));
    m_removeButton->setEnabled(false);
    auto* recipientRow = new QHBoxLayout;
    recipientRow->addStretch(1);
    recipientRow->addWidget(m_recipientPermissionBox);
    recipientRow->addWidget(m_removeButton);

    m_messageLabel = new QLabel(this);
    m_messageLabel->setObjectName(QStringLiteral("KXShareMessageLabel"));
    m_messageLabel->setWordWrap(true);
    // Messages carry names and search text, which must not be read as markup.
    m_messageLabel->setTextFormat(Qt::PlainText);
    m_closeButton = new QPushButton(this);
    m_closeButton->setObjectName(QStringLiteral("NormalPushButton"));
    auto* closeRow = new QHBoxLayout;
    closeRow->addWidget(m_messageLabel, 1);
    closeRow->addWidget(m_closeButton, 0, Qt::AlignBottom);

    // The order of these calls is the order on screen, and adding the widgets moves them from the
    // dialog to the content widget. The people and recipient lists split the spare height 2 to 3.
    layout->addWidget(m_noteLabel);
    layout->addWidget(m_findLabel);
    layout->addLayout(findRow);
    layout->addWidget(m_peopleView, 2);
    layout->addWidget(m_recipientsLabel);
    layout->addWidget(m_recipientsView, 3);
    layout->addLayout(recipientRow);
    layout->addLayout(closeRow);

    connect(m_searchEdit, &QLineEdit::textChanged, this, &KXNoteShareDialog::onSearchEdited);
    connect(m_searchEdit, &QLineEdit::returnPressed, this, &KXNoteShareDialog::onSearchTimeout);
    connect(m_shareButton, &QPushButton::clicked, this, &KXNoteShareDialog::onShare);
    connect(m_peopleView, &QListView::doubleClicked, this, &KXNoteShareDialog::onShare);
    // activated() fires only when the user picks an entry. currentIndexChanged() would also fire
    // when onSelectionChanged() sets the box for another recipient, and could then send a request
    // nobody made.
    connect(m_recipientPermissionBox, QOverload<int>::of(&QComboBox::activated), this,
            &KXNoteShareDialog::onRecipientPermissionChosen);
    connect(m_removeButton, &QPushButton::clicked, this, &KXNoteShareDialog::onRemove);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::accept);
    // Connected only after setModel(), because that call gives the view a new selection model and
    // would leave a connection to the old one without effect.
    connect(m_peopleView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &KXNoteShareDialog::onSelectionChanged);
    connect(m_recipientsView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &KXNoteShareDialog::onSelectionChanged);
}

void KXNoteShareDialog::fillPermissionBox(QComboBox* box)
{
    // clear() loses the choice, so it is kept by position, which works because both entries are
    // added in the same order each time. A new box reports -1, which becomes 0, "Can view".
    const int nCurrent = qMax(0, box->currentIndex());
    box->clear();
    box->addItem(tr("Can view"), QString::fromLatin1(kRead));
    box->addItem(tr("Can edit"), QString::fromLatin1(kEdit));
    box->setCurrentIndex(nCurrent);
}

// Runs once from the constructor and again on each language change, so it may only set texts and
// must not create widgets.
void KXNoteShareDialog::retranslate()
{
    setTitleText(tr("Share"));
    m_noteLabel->setText(m_noteTitle.isEmpty() ? tr("Share this note with people you choose.")
                                               : tr("Share \"%1\" with people you choose.").arg(m_noteTitle));
    m_findLabel->setText(tr("Find people"));
    m_searchEdit->setPlaceholderText(tr("Name or account"));
    fillPermissionBox(m_permissionBox);
    fillPermissionBox(m_recipientPermissionBox);
    m_shareButton->setText(tr("Share"));
    m_recipientsLabel->setText(tr("Shared with"));
    m_removeButton->setText(tr("Stop sharing"));
    m_closeButton->setText(tr("Close"));
    // What a screen reader says for the controls no label names.
    m_permissionBox->setAccessibleName(tr("Permission to give"));
    m_peopleView->setAccessibleName(tr("People found"));
    m_recipientsView->setAccessibleName(tr("Shared with"));
    m_recipientPermissionBox->setAccessibleName(tr("Permission of the chosen person"));
}

void KXNoteShareDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    KXSkinDialog::changeEvent(event);
}

// ---- requests --------------------------------------------------------------------

void KXNoteShareDialog::enqueue(int cmdType, const QString& sAccount, const QString& sPermission)
{
    // All requests share one command layout: page, account, permission, search text and range.
    // Requests that need no account or permission pass none, and the latest search text travels
    // with every one.
    auto cmd = makeCommand(cmdType);
    cmd->sText1 = m_pageId;
    cmd->sText2 = sAccount;
    cmd->sText3 = sPermission;
    cmd->sText5 = m_lastSearch;
    cmd->nStart = 0;
    cmd->nLength = kPeoplePage;
    // Raised here and lowered once per result in onCmdFinished(), so a request queued around this
    // method would make idle() come too early.
    ++m_pending;
    m_worker->enqueue(cmd);
}

void KXNoteShareDialog::listRecipients()
{
    enqueue(Worker::CmdListRecipients);
}

void KXNoteShareDialog::onSearchEdited()
{
    // Typing restarts the wait: one request once the user pauses, not one a key.
    m_searchTimer->start();
}

void KXNoteShareDialog::onSearchTimeout()
{
    // Return and the constructor also lead here; stopping the timer keeps a search started by
    // Return from being repeated when the pause ends.
    m_searchTimer->stop();
    // Set before the request is queued, since enqueue() copies it and showPeople() compares
    // answers with it. After a search for "an" and then "ann", the answer for "an" no longer
    // matches and is ignored.
    m_lastSearch = m_searchEdit->text().trimmed();
    enqueue(Worker::CmdSearchPeople);
}

void KXNoteShareDialog::onShare()
{
    QString name;
    const QString account = selectedPerson(&name);
    // A double-click and the button share this slot, so the selection is checked here too and not
    // left to the button's state.
    if (account.isEmpty()) {
        showMessage(tr("Choose a person in the list first."), true);
        return;
    }
    const QString permission = m_permissionBox->currentData().toString();
    // Prevents a second click while the request is under way; onSelectionChanged() turns the
    // button on again when a result arrives or the selection moves.
    m_shareButton->setEnabled(false);
    enqueue(Worker::CmdSharePage, account, permission);
}

void KXNoteShareDialog::onRecipientPermissionChosen(int nIndex)
{
    QString permission;
    const QString account = selectedRecipient(nullptr, &permission);
    const QString chosen = m_recipientPermissionBox->itemData(nIndex).toString();
    // Picking the permission the person already has sends nothing.
    if (account.isEmpty() || chosen == permission)
        return;
    // The box already shows the new choice, but the row keeps the old permission. If the request
    // is refused, onSelectionChanged() sets the box back from the row.
    enqueue(Worker::CmdSetSharePermission, account, chosen);
}

void KXNoteShareDialog::onRemove()
{
    QString name;
    const QString account = selectedRecipient(&name);
    if (account.isEmpty())
        return;
    const KXStandardButton answer = KXQMessageBox::question(
        tr("Stop sharing this note with %1? The note leaves their Shared To Me list.").arg(name),
        KXOk | KXCancel, KXOk, tr("Stop sharing"), this);
    if (answer != KXOk)
        return;
    // Reached only after OK; cancelling the question leaves the button and the sharing as they
    // were.
    m_removeButton->setEnabled(false);
    enqueue(Worker::CmdStopSharing, account);
}

// ---- results ---------------------------------------------------------------------

void KXNoteShareDialog::onCmdFinished(int cmdType, int res, QVariant var)
{
    // Counted down before the switch, because afterChange() queues another request and raises the
    // count again.
    m_pending = qMax(0, m_pending - 1);
    const QVariantMap result = var.toMap();
    // Looked up before any list is refilled: someone just removed is still in the recipient list
    // at this point, so the message can use their name.
    const QString name = displayName(result.value(QStringLiteral("account")).toString());
    const bool bEdit = result.value(QStringLiteral("permission")).toString() == QLatin1String(kEdit);
    switch (cmdType) {
    case Worker::CmdSearchPeople:
        if (!succeeded(res))
            showMessage(refusalMessage(res), true);
        else
            showPeople(result);
        break;
    case Worker::CmdListRecipients:
        if (!succeeded(res))
            showMessage(refusalMessage(res), true);
        else
            showRecipients(result);
        break;
    case Worker::CmdSharePage:
        afterChange(res, bEdit ? tr("Shared with %1, who can edit it.").arg(name)
                               : tr("Shared with %1, who can view it.").arg(name));
        break;
    case Worker::CmdSetSharePermission:
        afterChange(res, bEdit ? tr("%1 can now edit this note.").arg(name)
                               : tr("%1 can now only view this note.").arg(name));
        break;
    case Worker::CmdStopSharing:
        afterChange(res, tr("Stopped sharing with %1.").arg(name));
        break;
    default: break;
    }
    // Clearing a model resets its selection without a selectionChanged signal, so the buttons are
    // brought up to date by hand after every result.
    onSelectionChanged();
    // After a single share request the count goes from 1 to 0, then back to 1 for the new listing,
    // so idle() is emitted only once that listing has been shown.
    if (m_pending == 0)
        emit idle();
}

// The recipient list is searched first, then the people found; an account in neither is returned
// as it is.
QString KXNoteShareDialog::displayName(const QString& sAccount) const
{
    // By name where one of the lists knows the account.
    for (const QStandardItemModel* model : {m_recipientsModel, m_peopleModel}) {
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->item(row)->data(AccountRole).toString() == sAccount)
                return model->item(row)->data(NameRole).toString();
        }
    }
    return sAccount;
}

void KXNoteShareDialog::afterChange(int res, const QString& sDone)
{
    if (!succeeded(res)) {
        showMessage(refusalMessage(res), true);
    } else {
        // The message outlasts the listing requested below, since showRecipients() leaves it
        // alone; only a failed listing replaces it.
        showMessage(sDone, false);
        m_changed = true;
        emit sharesChanged(m_pageId);
    }
    // Either way the list shows what the service holds now.
    listRecipients();
}

void KXNoteShareDialog::showPeople(const QVariantMap& result)
{
    // An answer to an earlier text is dropped: the user has typed on since.
    if (result.value(QStringLiteral("search")).toString() != m_lastSearch)
        return;
    // Remembered by account before clear() drops the selection, then selected again if the person
    // is still among the results.
    const QString selected = selectedPerson();
    m_peopleModel->clear();
    const QVariantList people = result.value(QStringLiteral("people")).toList();
    for (const QVariant& person : people) {
        // The row must be in the model before the view can make it current.
        m_peopleModel->appendRow(personItem(person.toMap()));
        if (m_peopleModel->item(m_peopleModel->rowCount() - 1)->data(AccountRole).toString() == selected)
            m_peopleView->setCurrentIndex(m_peopleModel->index(m_peopleModel->rowCount() - 1, 0));
    }
    // An empty answer says why: nobody exists to share with, or nobody matches the text. A single
    // match for a typed text is selected at once, so Share can be pressed directly; without a
    // search text a lone person is not preselected.
    if (people.isEmpty())
        showMessage(m_lastSearch.isEmpty() ? tr("There is nobody to share with yet.")
                                           : tr("Nobody matches \"%1\".").arg(m_lastSearch), false);
    else if (m_peopleModel->rowCount() == 1 && !m_lastSearch.isEmpty())
        m_peopleView->setCurrentIndex(m_peopleModel->index(0, 0));
}

void KXNoteShareDialog::showRecipients(const QVariantMap& result)
{
    const QString selected = selectedRecipient();
    m_recipientsModel->clear();
    const QVariantList recipients = result.value(QStringLiteral("recipients")).toList();
    for (const QVariant& value : recipients) {
        const QVariantMap recipient = value.toMap();
        QStandardItem* item = personItem(recipient);
        const QString permission = recipient.value(QStringLiteral("permission")).toString();
        const bool bRead = recipient.value(QStringLiteral("read")).toBool();
        // Gives for example "Bob (bob17) — Can edit · Read". Only the visible text grows; NameRole
        // still holds "Bob" for messages.
        item->setText(QStringLiteral("%1 \u2014 %2 \u00b7 %3").arg(item->text(), permissionText(permission), readText(bRead)));
        // Kept as the raw value, so the permission box can find its entry without parsing the
        // row's text.
        item->setData(permission, PermissionRole);
        item->setData(bRead, ReadRole);
        m_recipientsModel->appendRow(item);
        // Comes after appendRow(), because the item has no valid index until it is in the model.
        if (recipient.value(QStringLiteral("username")).toString() == selected)
            m_recipientsView->setCurrentIndex(item->index());
    }
    m_recipientsLabel->setText(recipients.isEmpty() ? tr("Not shared with anyone yet")
                                                    : tr("Shared with (%1)").arg(recipients.size()));
}

void KXNoteShareDialog::showMessage(const QString& sText, bool bError)
{
    // The sheets colour a refusal by this property (light and dark themes alike).
    m_messageLabel->setProperty("error", bError);
    // A style sheet rule that depends on a property is not evaluated again when the property
    // changes; without this the label would keep the colour of the previous message.
    m_messageLabel->style()->unpolish(m_messageLabel);
    m_messageLabel->style()->polish(m_messageLabel);
    m_messageLabel->setText(sText);
}

// ---- selection -------------------------------------------------------------------

QString KXNoteShareDialog::selectedPerson(QString* pName) const
{
    const QModelIndex index = m_peopleView->currentIndex();
    if (pName)
        *pName = index.data(NameRole).toString();
    // A view can have a current row that is not selected, so only a selected one counts. The name
    // is filled in either way; callers must test the returned account.
    return m_peopleView->selectionModel()->isSelected(index) ? index.data(AccountRole).toString() : QString();
}

QString KXNoteShareDialog::selectedRecipient(QString* pName, QString* pPermission) const
{
    const QModelIndex index = m_recipientsView->currentIndex();
    if (pName)
        *pName = index.data(NameRole).toString();
    if (pPermission)
        *pPermission = index.data(PermissionRole).toString();
    // An empty result means no recipient is chosen, for instance right after the list was cleared,
    // even if the out parameters were written.
    return m_recipientsView->selectionModel()->isSelected(index) ? index.data(AccountRole).toString() : QString();
}

void KXNoteShareDialog::onSelectionChanged()
{
    m_shareButton->setEnabled(!selectedPerson().isEmpty());
    QString permission;
    const bool bRecipient = !selectedRecipient(nullptr, &permission).isEmpty();
    m_removeButton->setEnabled(bRecipient);
    m_recipientPermissionBox->setEnabled(bRecipient);
    // Shows the recipient's present permission; a value that matches neither entry gives -1 and
    // leaves the box blank.
    if (bRecipient)
        m_recipientPermissionBox->setCurrentIndex(m_recipientPermissionBox->findData(permission));
}

// ---- texts -----------------------------------------------------------------------

QString KXNoteShareDialog::refusalMessage(int res)
{
    // The table goes first, so a status with its own advice, such as an ended sign-in, is not
    // reported as a connection problem.
    for (const Refusal& refusal : kRefusals) {
        if (refusal.code == res)
            return tr(refusal.text);
    }
    // A status without its own entry is shown with its number, such as "Code-504"; whatever is
    // left goes to the text shared by the note views.
    if (isTransportFailure(res))
        return tr("The note service cannot be reached (Code-%1). Check the connection and try again.").arg(res);
    return KXNoteViewWidget::resultMessage(res);
}

QString KXNoteShareDialog::permissionText(const QString& sPermission)
{
    // Anything but "edit", an empty or unknown value included, reads as "Can view".
    return sPermission == QLatin1String(kEdit) ? tr("Can edit") : tr("Can view");
}

QString KXNoteShareDialog::readText(bool bRead)
{
    return bRead ? tr("Read") : tr("Not read yet");
}
