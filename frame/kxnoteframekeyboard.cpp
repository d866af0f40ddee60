/*
 * Turns a table of key bindings into actions placed on the widgets where the keys should work, and
 * writes the same keys into menus and tool tips. The constructor makes one action per row, owned
 * by this object; a listener can connect to the action itself or to triggered() with its command.
 * showKey() and withKeys() read the keys back from these actions, so a binding changed in the
 * table changes the texts too. setTabChain() and focusInside() use none of this and deal with
 * focus alone.
 */
#include "frame/kxnoteframekeyboard.h"

#include "common/kxcustomaction.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QWidget>

namespace {

// Which widgets receive the action. Together with the shortcut context this decides where the
// focus must be for the key to work.
enum class Scope { Panes, Frame, SearchBox };

struct Binding {
    KXNoteFrameKeyboard::Command command;
    // The first key is the main one, which showKey() displays; withKeys() lists both. A row with
    // one key leaves the second sequence empty.
    QKeySequence keys[2];
    Qt::ShortcutContext context;
    Scope scope;
};

// In command order. The line editors keep their own Backspace and Delete.
const Binding kBindings[] = {
    {KXNoteFrameKeyboard::Rename, {Qt::Key_F2}, Qt::WidgetWithChildrenShortcut, Scope::Panes},
    {KXNoteFrameKeyboard::Delete, {Qt::Key_Delete}, Qt::WidgetWithChildrenShortcut, Scope::Panes},
    {KXNoteFrameKeyboard::Back, {Qt::Key_Backspace, Qt::ALT + Qt::Key_Left}, Qt::WidgetWithChildrenShortcut,
     Scope::Panes},
    {KXNoteFrameKeyboard::NewNote, {Qt::CTRL + Qt::Key_N}, Qt::WidgetWithChildrenShortcut, Scope::Frame},
    {KXNoteFrameKeyboard::NewFolder, {Qt::CTRL + Qt::SHIFT + Qt::Key_N}, Qt::WidgetWithChildrenShortcut, Scope::Frame},
    {KXNoteFrameKeyboard::Search, {Qt::CTRL + Qt::Key_F}, Qt::WidgetWithChildrenShortcut, Scope::Frame},
    {KXNoteFrameKeyboard::LeaveSearch, {Qt::Key_Escape}, Qt::WidgetShortcut, Scope::SearchBox},
    {KXNoteFrameKeyboard::Share, {Qt::CTRL + Qt::SHIFT + Qt::Key_S}, Qt::WidgetWithChildrenShortcut, Scope::Frame},
};

const int kKeyPixelSize = 12;   // the sheet's size for the keys in the New menu

} // namespace

KXNoteFrameKeyboard::KXNoteFrameKeyboard(const QList<QWidget*>& panes, QWidget* frame, QWidget* searchBox,
                                         QObject* parent)
    : QObject(parent)
{
    for (const Binding& binding : kBindings) {
        auto* action = new QAction(this);
        QList<QKeySequence> keys;
        for (const QKeySequence& key : binding.keys) {
            // An empty second sequence must not reach the action, or withKeys() would end its list
            // with a stray comma.
            if (!key.isEmpty())
                keys << key;
        }
        action->setShortcuts(keys);
        action->setShortcutContext(binding.context);
        const QList<QWidget*> widgets = binding.scope == Scope::Panes   ? panes
                                        : binding.scope == Scope::Frame ? QList<QWidget*>{frame}
                                                                        : QList<QWidget*>{searchBox};
        // The panes share one action, so a key pressed in either gives the same signal and needs
        // one connection. Null widgets are skipped.
        for (QWidget* widget : widgets) {
            if (widget)
                widget->addAction(action);
        }
        // Copied by value into the lambda, which runs long after this loop has ended.
        const Command command = binding.command;
        connect(action, &QAction::triggered, this, [this, command]() { emit triggered(command); });
        m_actions << action;
    }
}

void KXNoteFrameKeyboard::showKey(QAction* entry, Command command) const
{
    if (!entry)
        return;
    entry->setShortcut(action(command)->shortcut());
    // The entry's key is for display. The narrow context keeps it from competing with the
    // keyboard's own action: when two active shortcuts match the same key, Qt calls it ambiguous
    // and triggers neither action.
    entry->setShortcutContext(Qt::WidgetShortcut);
}

// For entries that draw their own widget, where the menu paints no key text. The label belongs to
// the entry's widget, and each call adds another one, so call it once per entry.
QLabel* KXNoteFrameKeyboard::showKey(KXCustomAction* entry, Command command) const
{
    QWidget* widget = entry ? entry->defaultWidget() : nullptr;
    auto* layout = widget ? qobject_cast<QHBoxLayout*>(widget->layout()) : nullptr;
    if (!layout)
        return nullptr;
    auto* label = new QLabel(action(command)->shortcut().toString(QKeySequence::NativeText), widget);
    label->setObjectName(QStringLiteral("KXActionShortcutLabel"));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addSpacing(16);
    layout->addWidget(label);
    return label;
}

void KXNoteFrameKeyboard::alignKeys(const QList<QLabel*>& labels)
{
    int nWidth = 0;
    for (QLabel* label : labels) {
        if (!label)
            continue;
        QFont font = label->font();
        // A style sheet may not have reached the label yet, so its font can still have another
        // size; measuring with the sheet's size avoids a width that cuts the text off later.
        font.setPixelSize(kKeyPixelSize);
        // The widest text wins, with 4 pixels to spare: texts of 40 and 70 pixels make both labels
        // 74 wide. Being right-aligned, the keys then end on one line.
        nWidth = qMax(nWidth, QFontMetrics(font).horizontalAdvance(label->text()) + 4);
    }
    for (QLabel* label : labels) {
        if (label)
            label->setFixedWidth(nWidth);
    }
}

QString KXNoteFrameKeyboard::withKeys(const QString& sText, Command command) const
{
    QStringList keys;
    for (const QKeySequence& key : action(command)->shortcuts())
        keys << key.toString(QKeySequence::NativeText);
    // For Back, "Return" becomes "Return (Backspace, Alt+Left)" with English key names; a command
    // without keys returns the text unchanged.
    return keys.isEmpty() ? sText : sText + QStringLiteral(" (") + keys.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// The list is taken by value, so dropping nulls leaves the caller's copy alone. Fewer than two
// widgets change nothing.
void KXNoteFrameKeyboard::setTabChain(QList<QWidget*> chain)
{
    chain.removeAll(nullptr);
    // Pairs must be linked from front to back, since setTabOrder() moves the second widget to just
    // after the first; another order would break links already made.
    for (int i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain.at(i - 1), chain.at(i));
}

bool KXNoteFrameKeyboard::focusInside(const QWidget* widget)
{
    const QWidget* focus = QApplication::focusWidget();
    // isAncestorOf() does not count the widget itself, hence the separate comparison. It also
    // stays within one window, so focus in a dialog opened over the widget gives false, as does no
    // focus at all.
    return widget && focus && (focus == widget || widget->isAncestorOf(focus));
}
