/*
 * Adds a right-aligned summary of recipients and read state to the row the base class paints.
 * paint() takes names, recipient count and unread count from the row's fields, static methods turn
 * them into text, and the width of the date decides where the summary may start.
 */
#include "views/kxnotemyshareslistviewdelegate.h"

#include "views/kxnoteproxymodel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPainter>

namespace {

// Must equal the context in the QT_TRANSLATE macros below; under another one the lookup misses and
// the source text is shown.
const char* const kContext = "KXNoteListViewDelegate";

// A negative n leaves "%n" alone, so only the counted text passes one.
QString text(const char* sSource, int n = -1)
{
    return QCoreApplication::translate(kContext, sSource, nullptr, n);
}

} // namespace

KXNoteMySharesListViewDelegate::KXNoteMySharesListViewDelegate(QObject* parent)
    : KXNoteListViewDelegate(parent)
{
}

QString KXNoteMySharesListViewDelegate::recipientsText(const QString& sNames, int nCount)
{
    if (nCount <= 0)
        return QString();
    // With no names stored, even one or two recipients are shown as a count.
    if (nCount <= 2 && !sNames.isEmpty())
        return sNames;
    return text(QT_TRANSLATE_N_NOOP("KXNoteListViewDelegate", "%n people"), nCount);
}

QString KXNoteMySharesListViewDelegate::readStateText(int nCount, int nUnread)
{
    if (nCount <= 0)
        return QString();
    if (nUnread <= 0)
        return nCount == 1 ? text(QT_TRANSLATE_NOOP("KXNoteListViewDelegate", "read"))
                           : text(QT_TRANSLATE_NOOP("KXNoteListViewDelegate", "all read"));
    // Also catches an unread count above the total, so the difference below stays positive: 3
    // recipients with 1 unread give "2/3 read".
    if (nUnread >= nCount)
        return text(QT_TRANSLATE_NOOP("KXNoteListViewDelegate", "unread"));
    return text(QT_TRANSLATE_NOOP("KXNoteListViewDelegate", "%1/%2 read")).arg(nCount - nUnread).arg(nCount);
}

QString KXNoteMySharesListViewDelegate::summaryText(const QString& sNames, int nCount, int nUnread)
{
    const QString who = recipientsText(sNames, nCount);
    return who.isEmpty() ? who : who + QStringLiteral(" \u00b7 ") + readStateText(nCount, nUnread);
}

QRect KXNoteMySharesListViewDelegate::summaryRect(const QRect& row, int nDateWidth)
{
    // Right of the date, so the two never overlap however narrow the list is.
    return row.adjusted(15 + nDateWidth + 10, 35, -12, -10);
}

void KXNoteMySharesListViewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const
{
    if (!index.isValid())
        return;
    // The base goes first, because its band fills the row and would cover the summary.
    KXNoteListViewDelegate::paint(painter, option, index);
    auto* proxy = qobject_cast<KXNoteProxyModel*>(const_cast<QAbstractItemModel*>(index.model()));
    if (!proxy)
        return;
    const QString summary = summaryText(fieldText(index, proxy, QStringLiteral("reserved1")),
                                        fieldText(index, proxy, QStringLiteral("reserved2")).toInt(),
                                        fieldText(index, proxy, QStringLiteral("unreadCount")).toInt());
    if (summary.isEmpty())
        return;
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QFontMetrics metrics(m_smallFont);
    // Measured with the font and text the base class uses for the date, or the gap would be wrong.
    const QRect rect = summaryRect(opt.rect, metrics.horizontalAdvance(dateText(index, proxy)));
    painter->save();
    painter->setPen(colours().small);
    painter->setFont(m_smallFont);
    const QString shown = metrics.elidedText(summary, Qt::ElideRight, rect.width());
    const QPalette palette = opt.widget ? opt.widget->palette() : opt.palette;
    QApplication::style()->drawItemText(painter, rect, Qt::AlignRight | Qt::AlignVCenter, palette, true, shown,
                                        QPalette::NoRole);
    painter->restore();
}
