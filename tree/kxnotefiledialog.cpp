/*
 * Lets the user pick a folder from a tree in a modal dialog and returns its id, or an empty string
 * if there is no valid choice. A worker thread walks the folders below the root and reports
 * batches, which queued signals bring to the dialog's thread to be added to the model. Each change
 * of the current row updates the selected record, and that decides whether OK is enabled. The root
 * id is copied into the root record during construction, so it has to be set before a dialog is
 * created.
 */
#include "tree/kxnotefiledialog.h"

#include "store/kxnotedatabase.h"
#include "tree/kxnotefilemodel.h"
#include "tree/kxnotestyleditemdelegate.h"
#include "tree/kxnotetreenode.h"
#include "tree/kxnoteupdatethread.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
const int kLoaderWaitMs = 1500;

// The function-local static is created on first use and shared by all dialogs of the process.
// Returning a reference lets the setter assign through it.
QString& rootFolderIdStore()
{
    static QString sId;
    return sId;
}
} // namespace

KXNoteFileDialog::KXNoteFileDialog(QWidget* parent)
    : KXSkinDialog(parent)
{
    m_notesTable = KXNoteDataBase::instance()->getTable(QStringLiteral("notes"));
    // Without the table the root record stays unset; the tree is then left empty and
    // selectFolder() returns at once.
    if (m_notesTable) {
        m_rootRecord = m_notesTable->newRecord();
        m_rootRecord->setValue(QStringLiteral("id"), rootFolderIdStore(), 0);
        m_rootRecord->setValue(QStringLiteral("name"), tr("My File"), 0);
    }
    setMinimumSize(680, 450);
    setTitleText(tr("Select"));
    // Has to come before the connections: it creates the buttons, and the tree's selection model
    // used below belongs to the model set there.
    buildContent();
    m_loadingMovie->start();

    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_okButton, &QPushButton::clicked, this, &KXNoteFileDialog::onOK);
    connect(m_newFolderButton, &QPushButton::clicked, this, &KXNoteFileDialog::onCreateFolder);
    connect(m_treeView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &KXNoteFileDialog::onCurrentRowChanged);

    m_loader = new KXNoteUpdateThread(this);
    // Queued, so the slot runs in the dialog's thread, where the model and widgets may be changed,
    // and not in the worker.
    connect(m_loader, &KXNoteUpdateThread::updateModelData, this, &KXNoteFileDialog::onUpdateModelData,
            Qt::QueuedConnection);
    connect(m_loader, &QThread::finished, this, &KXNoteFileDialog::onFinished, Qt::QueuedConnection);
}

// The loader is also a child of the dialog, but it is stopped and deleted here, before the base
// destructor deletes the remaining children. Its own destructor removes it from the parent's list,
// so it is not deleted twice.
KXNoteFileDialog::~KXNoteFileDialog()
{
    if (m_loader) {
        m_loader->stopAndWait(kLoaderWaitMs);
        delete m_loader;
    }
}

void KXNoteFileDialog::setRootFolderId(QString sId)
{
    rootFolderIdStore() = sId;
}

QString KXNoteFileDialog::rootFolderId()
{
    return rootFolderIdStore();
}

void KXNoteFileDialog::buildContent()
{
    auto* layout = new QVBoxLayout(contentWidget());
    layout->setContentsMargins(40, 0, 40, 20);

    auto* loadingRow = new QWidget(this);
    loadingRow->setFixedHeight(22);
    auto* loadingLayout = new QHBoxLayout(loadingRow);
    loadingLayout->setContentsMargins(0, 0, 0, 0);
    m_loadingIcon = new QLabel(this);
    m_loadingIcon->setScaledContents(true);
    m_loadingIcon->setFixedSize(18, 18);
    m_loadingMovie = new QMovie(QStringLiteral(":/ui/loading.gif"), QByteArray(), this);
    m_loadingMovie->setSpeed(80);
    m_loadingIcon->setMovie(m_loadingMovie);
    m_loadingLabel = new QLabel(tr("Updating directory..."), this);
    m_loadingLabel->setObjectName(QStringLiteral("DialogContentLabel"));
    loadingLayout->addWidget(m_loadingIcon);
    loadingLayout->addWidget(m_loadingLabel);
    loadingLayout->addStretch();
    layout->addWidget(loadingRow);

    m_treeView = new QTreeView(this);
    m_treeView->setObjectName(QStringLiteral("KXDirTreeView"));
    m_model = new KXNoteFileModel(m_treeView);
    // The root record is the single row under "superRoot"; onUpdateModelData() later reaches it as
    // index(0, 0).
    m_model->beginResetModel();
    if (m_rootRecord)
        m_model->addRecordsById(QStringLiteral("superRoot"), m_rootRecord);
    m_model->endResetModel();
    m_treeView->setHeaderHidden(true);
    m_treeView->setModel(m_model);
    m_treeView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_treeView->setIconSize(QSize(16, 16));
    m_treeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_treeView->setItemDelegate(new KXNoteStyledItemDelegate(this));
    layout->addWidget(m_treeView);

    layout->addWidget(buildButtonBar());
}

QWidget* KXNoteFileDialog::buildButtonBar()
{
    auto* bar = new QWidget(this);
    bar->setFixedHeight(40);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(5, 3, 5, 3);
    layout->setSpacing(15);
    m_newFolderButton = new QPushButton(tr("New Folder"), this);
    m_newFolderButton->setObjectName(QStringLiteral("NormalPushButton"));
    m_newFolderButton->setMinimumSize(75, 20);
    m_newFolderButton->hide();
    // Says why OK is off while the moved folder or one of its sub-folders is current.
    m_refusedLabel = new QLabel(tr("A folder cannot be moved into itself or one of its sub-folders."), this);
    m_refusedLabel->setObjectName(QStringLiteral("DialogContentLabel"));
    m_refusedLabel->hide();
    m_cancelButton = new QPushButton(tr("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("NormalPushButton"));
    m_cancelButton->setMinimumSize(55, 20);
    m_okButton = new QPushButton(tr("OK"), this);
    m_okButton->setObjectName(QStringLiteral("DefaultPushButton"));
    m_okButton->setMinimumSize(55, 20);
    layout->addWidget(m_newFolderButton);
    layout->addWidget(m_refusedLabel);
    layout->addStretch();
    layout->addWidget(m_cancelButton);
    layout->addWidget(m_okButton);
    return bar;
}

// An empty sMovingFolderId means no folder is being moved and every folder may be chosen. The
// result is empty on cancel, without a root record, with nothing selected or for a refused folder.
QString KXNoteFileDialog::selectFolder(const QString& sToken, const QString& sMovingFolderId)
{
    if (!m_rootRecord)
        return QString();
    m_movingFolderId = sMovingFolderId;
    // The selection can remain from an earlier call, so the button is brought in line with the new
    // moving folder before the dialog opens.
    updateOkButton();
    // The walk starts once per dialog object, from the root id alone; a further call shows the
    // rows already in the model.
    if (!m_loaderStarted) {
        m_loaderStarted = true;
        m_loader->setTask(sToken, {m_rootRecord->stringValue(QStringLiteral("id"))});
        m_loader->start(QThread::InheritPriority);
    }
    const int result = exec();
    // The walk is of no use once the dialog is closed; the destructor waits for it.
    m_loader->stop();
    const QString sId = selectedId();
    if (result != QDialog::Accepted || isRefused(sId))
        return QString();
    return sId;
}

// sPID is the parent folder whose children are ready. An empty batch adds no rows but still lets
// the root be opened.
void KXNoteFileDialog::onUpdateModelData(QString sPID)
{
    if (sPID.isEmpty())
        return;
    const QList<std::shared_ptr<IKXRecord>> records = m_loader->getRecordList(sPID);
    if (!records.isEmpty())
        m_model->appendRecords(sPID, records);
    // The first batch opens the root row. Focus may already have made a row current
    // (the view picks its first row), so opening does not depend on that.
    if (!m_rootOpened) {
        // Set once, so later batches do not reopen a root the user has collapsed.
        m_rootOpened = true;
        const QModelIndex root = m_model->index(0, 0);
        // Making the root current runs onCurrentRowChanged(), so pressing OK without choosing a
        // row returns the root folder. A row that is already current is kept.
        if (!m_treeView->currentIndex().isValid())
            m_treeView->setCurrentIndex(root);
        m_treeView->expand(root);
    }
    m_treeView->viewport()->update();
}

void KXNoteFileDialog::onCurrentRowChanged(const QModelIndex& curIndex, const QModelIndex&)
{
    m_model->setSelectedIndex(curIndex);
    KXNoteTreeNode* node = m_model->nodeOf(curIndex);
    // An index without a node leaves the previously selected record in place.
    if (node)
        m_selectedRecord = node->record();
    updateOkButton();
}

void KXNoteFileDialog::onOK()
{
    // Tested again on the click, because the button is refreshed only by selectFolder() and row
    // changes, while the tree may have grown since.
    if (isRefused(selectedId()))
        return;
    accept();
}

void KXNoteFileDialog::onCreateFolder()
{
}

// Runs whether the walk completed or was stopped. Only the icon and label are hidden; their row
// keeps its fixed height, so the tree does not move.
void KXNoteFileDialog::onFinished()
{
    m_loadingIcon->hide();
    m_loadingLabel->hide();
    m_loadingMovie->stop();
}

QString KXNoteFileDialog::selectedId() const
{
    return m_selectedRecord ? m_selectedRecord->stringValue(QStringLiteral("id")) : QString();
}

// For example, with folder A being moved and B inside it, choosing B is refused, while a folder
// outside A is accepted. If either id is empty, nothing is refused.
bool KXNoteFileDialog::isRefused(const QString& sId) const
{
    return !m_movingFolderId.isEmpty() && !sId.isEmpty() && m_model->isInside(sId, m_movingFolderId);
}

// With nothing selected the id is empty, so OK stays enabled and the hint hidden.
void KXNoteFileDialog::updateOkButton()
{
    const bool refused = isRefused(selectedId());
    m_okButton->setEnabled(!refused);
    m_refusedLabel->setVisible(refused);
}
