/*
 * Builds the strip with the New button and the menu of drawn entries behind it. The constructor
 * creates the widgets and entries, then calls retranslate(), which sets the texts again and can be
 * repeated after a language change. showMenu() blocks in exec() until the menu closes.
 */
#include "frame/kxnoteframenewmenu.h"

#include "common/kxcustomaction.h"
#include "frame/kxnotecoreframe.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

namespace {

// The aspect ratio is ignored, so the result is a square of nSize by nSize even if the source
// image is not.
QPixmap scaledPixmap(const char* sPath, int nSize, Qt::TransformationMode mode)
{
    return QPixmap(QString::fromLatin1(sPath)).scaled(nSize, nSize, Qt::IgnoreAspectRatio, mode);
}

} // namespace

KXNoteFrameNewMenu::KXNoteFrameNewMenu(QWidget* pane, QObject* parent)
    : QObject(parent)
{
    strip = new QWidget(pane);
    strip->setObjectName(QStringLiteral("KXNoteNewWidget"));
    strip->setFixedHeight(58);
    strip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* icon = new QLabel(strip);
    icon->setFixedSize(18, 18);
    icon->setScaledContents(true);
    icon->setPixmap(QPixmap(QStringLiteral(":/ui/new.png")));
    icon->hide();

    button = new QPushButton(strip);
    button->setObjectName(QStringLiteral("KXNoteNewButton"));
    button->setIcon(scaledPixmap(":/ui/new.png", 16, Qt::FastTransformation));
    button->setIconSize(QSize(16, 16));
    button->setContextMenuPolicy(Qt::CustomContextMenu);

    auto* layout = new QHBoxLayout(strip);
    // Equal stretches on both sides keep the button in the middle; the hidden icon takes no room
    // in the layout.
    layout->addStretch();
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    layout->addWidget(button, 0, Qt::AlignCenter);
    layout->addStretch();

    menu = new QMenu(strip);
    menu->setObjectName(QStringLiteral("KXNoteNewMenu"));
    // The entries belong to parent while the menu belongs to the strip, and addAction() takes no
    // ownership, so deleting the strip leaves the entries alive.
    newNote = new KXCustomAction(scaledPixmap(":/ui/new_note.png", 20, Qt::SmoothTransformation),
                                 KXNoteCoreFrame::tr("New Note"), parent);
    newFolder = new KXCustomAction(scaledPixmap(":/ui/new_folder.png", 20, Qt::SmoothTransformation),
                                   KXNoteCoreFrame::tr("New Folder"), parent);
    fromTemplate = new KXCustomAction(scaledPixmap(":/ui/new_temp.png", 20, Qt::SmoothTransformation),
                                      KXNoteCoreFrame::tr("From Template"), parent);
    // The entry is still added and translated, so making it visible is enough to offer it.
    fromTemplate->setVisible(false);
    menu->addAction(newNote);
    menu->addAction(newFolder);
    menu->addAction(fromTemplate);
    retranslate();
}

void KXNoteFrameNewMenu::showMenu()
{
    const QPoint point = strip->pos() + QPoint(30, 40);
    menu->exec(strip->mapToGlobal(point));
}

void KXNoteFrameNewMenu::retranslate()
{
    // The padding spaces stay outside tr(), so translations need not carry them.
    button->setText(QStringLiteral(" ") + KXNoteCoreFrame::tr("New") + QStringLiteral(" "));
    button->setToolTip(KXNoteCoreFrame::tr("New"));
    newNote->setCustomText(KXNoteCoreFrame::tr("New Note"));
    newFolder->setCustomText(KXNoteCoreFrame::tr("New Folder"));
    fromTemplate->setCustomText(KXNoteCoreFrame::tr("From Template"));
}
