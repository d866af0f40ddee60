/*
 * Builds both menus once, in the constructor, and afterwards only shows, hides or retranslates
 * their entries. The texts and icons come from tables indexed by the header's enums, so a table
 * and its enum have to keep the same order. prepare() has to run before the context menu opens,
 * since visibility stays as the last call left it.
 */
#include "views/kxmynotemenus.h"

#include "common/kxcustomaction.h"

#include <QCoreApplication>
#include <QMenu>

namespace {

// Has to equal the context written in the entries below: QT_TRANSLATE_NOOP only marks a text for
// extraction, and text() looks it up under this name at run time.
const char* const kContext = "KXMyNoteViewWidget";

const char* const kEntryTexts[KXMyNoteMenus::EntryCount] = {
    QT_TRANSLATE_NOOP("KXMyNoteViewWidget", "New Note"),
    QT_TRANSLATE_NOOP("KXMyNoteViewWidget", "New Folder"),
    QT_TRANSLATE_NOOP("KXMyNoteViewWidget", "From Template"),
    QT_TRANSLATE_NOOP("KXMyNoteViewWidget", "Rename"),
    QT_TRANSLATE_NOOP("KXMyNoteViewWidget", "Move"),
    QT_TRANSLATE_NOOP("KXMyNoteViewWidget", "Remove"),
    QT_TRANSLATE_NOOP("KXMyNoteViewWidget", "Share…"),
    QT_TRANSLATE_NOOP("KXMyNoteViewWidget", "History…"),
};

struct NewEntryDef
{
    const char* icon;
    const char* text;
};

const NewEntryDef kNewEntries[KXMyNoteMenus::NewEntryCount] = {
    {":/ui/new_note.png", QT_TRANSLATE_NOOP("KXMyNoteViewWidget", "New Note")},
    {":/ui/new_folder.png", QT_TRANSLATE_NOOP("KXMyNoteViewWidget", "New Folder")},
    {":/ui/new_temp.png", QT_TRANSLATE_NOOP("KXMyNoteViewWidget", "From Template")},
};

QString text(const char* source)
{
    return QCoreApplication::translate(kContext, source);
}

} // namespace

KXMyNoteMenus::KXMyNoteMenus(QWidget* owner)
    : QObject(owner)
    , m_contextMenu(new QMenu(owner))
    , m_newMenu(new QMenu(owner))
{
    m_newMenu->setObjectName(QStringLiteral("KXNoteNewMenu"));
    for (int i = 0; i < NewEntryCount; ++i) {
        const QPixmap pixmap = QPixmap(QLatin1String(kNewEntries[i].icon))
                                   .scaled(22, 22, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_newActions[i] = new KXCustomAction(pixmap, text(kNewEntries[i].text), m_newMenu);
        m_newMenu->addAction(m_newActions[i]);
    }
    m_newActions[AddFromTemplate]->setVisible(false);

    m_contextMenu->setObjectName(QStringLiteral("KXSortMenu"));
    for (int i = 0; i < EntryCount; ++i)
        m_actions[i] = m_contextMenu->addAction(text(kEntryTexts[i]));
    // prepare() does not touch this entry, so hiding it here lasts.
    m_actions[FromTemplate]->setVisible(false);
    // Sharing and the history sit before the one entry that destroys.
    for (const Entry entry : {Share, History}) {
        // Enum order put both after Remove. Inserting each right before it in turn gives Move,
        // Share, History, Remove; removeAction() only takes the action out and does not delete it.
        m_contextMenu->removeAction(m_actions[entry]);
        m_contextMenu->insertAction(m_actions[Remove], m_actions[entry]);
    }
}

void KXMyNoteMenus::prepare(bool bOnRow, bool bFolderRow, bool bSearching)
{
    // A folder row ends up with Rename, Move and Remove, a note row with Move, Share, History and
    // Remove.
    if (bOnRow) {
        m_actions[Remove]->setVisible(true);
        m_actions[Move]->setVisible(true);
        m_actions[NewNote]->setVisible(false);
        m_actions[NewFolder]->setVisible(false);
        m_actions[Rename]->setVisible(bFolderRow);
        m_actions[Share]->setVisible(!bFolderRow);
        m_actions[History]->setVisible(!bFolderRow);
        return;
    }
    m_actions[Rename]->setVisible(false);
    m_actions[Remove]->setVisible(false);
    m_actions[Move]->setVisible(false);
    m_actions[Share]->setVisible(false);
    m_actions[History]->setVisible(false);
    // While searching the new entries keep the visibility they had.
    if (!bSearching) {
        m_actions[NewNote]->setVisible(true);
        m_actions[NewFolder]->setVisible(true);
    }
}

void KXMyNoteMenus::retranslate()
{
    for (int i = 0; i < NewEntryCount; ++i)
        m_newActions[i]->setCustomText(text(kNewEntries[i].text));
    for (int i = 0; i < EntryCount; ++i)
        m_actions[i]->setText(text(kEntryTexts[i]));
}
