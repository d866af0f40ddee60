#include "kxnotemyshareslistviewdelegate.h"

#include "kxnoteproxymodel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPainter>

namespace {

const char* const kContext = "KXNoteListViewDelegate";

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
    if (nCount <= 2 && !sNames.isEmpty())
        return text(QT_TRANSLATE_NOOP("KXNoteListViewDelegate", "To %1")).arg(sNames);
    return text(QT_TRANSLATE_N_NOOP("KXNoteListViewDelegate", "To %n people"), nCount);
}

QString KXNoteMySharesListViewDelegate::readStateText(int nCount, int nUnread)
{
    if (nCount <= 0)
        return QString();
    if (nUnread <= 0)
        return nCount == 1 ? text(QT_TRANSLATE_NOOP("KXNoteListViewDelegate", "read"))
                           : text(QT_TRANSLATE_NOOP("KXNoteListViewDelegate", "read by all"));
    if (nUnread >= nCount)
        return text(QT_TRANSLATE_NOOP("KXNoteListViewDelegate", "not read yet"));
    return text(QT_TRANSLATE_NOOP("KXNoteListViewDelegate", "%1 of %2 read")).arg(nCount - nUnread).arg(nCount);
}

QString KXNoteMySharesListViewDelegate::summaryText(const QString& sNames, int nCount, int nUnread)
{
    const QString who = recipientsText(sNames, nCount);
    return who.isEmpty() ? who : who + QStringLiteral(" \u00b7 ") + readStateText(nCount, nUnread);
}

QRect KXNoteMySharesListViewDelegate::summaryRect(const QRect& row)
{
    return row.adjusted(int(0.45 * row.width()), 35, -20, -10);
}

void KXNoteMySharesListViewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const
{
    if (!index.isValid())
        return;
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
    const QRect rect = summaryRect(opt.rect);
    painter->save();
    painter->setPen(QColor(0x80, 0x80, 0x80));
    painter->setFont(m_smallFont);
    const QString shown = QFontMetrics(m_smallFont).elidedText(summary, Qt::ElideRight, rect.width());
    const QPalette palette = opt.widget ? opt.widget->palette() : opt.palette;
    QApplication::style()->drawItemText(painter, rect, Qt::AlignRight | Qt::AlignVCenter, palette, true, shown,
                                        QPalette::NoRole);
    painter->restore();
}
