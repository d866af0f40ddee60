/*
 * Paints a row in two layers: the base delegate draws the whole row first, then paint adds a dot
 * for an unread item and a line with the sharer's name on top. Both additions read the row's
 * fields through the proxy, so a view on another kind of model gets the base row alone. The name
 * comes from a user record, looked up by the id in share_by.
 */
#include "views/kxnotesharedlistviewdelegate.h"

#include "views/kxnoteproxymodel.h"
#include "service/kxnoterecords.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPainter>

KXNoteSharedListViewDelegate::KXNoteSharedListViewDelegate(QObject* parent)
    : KXNoteListViewDelegate(parent)
    , m_unreadDot(QPixmap(QStringLiteral(":/ui/unread.png"))
                      .scaled(5, 5, Qt::IgnoreAspectRatio, Qt::SmoothTransformation))
{
}

QRect KXNoteSharedListViewDelegate::sharerRect(const QRect& row)
{
    // A row at x 0 and y 0, 300 wide and 60 high, gives a box from x 180 and y 35, 100 wide and 15
    // high.
    return row.adjusted(int(0.6 * row.width()), 35, -20, -10);
}

void KXNoteSharedListViewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    if (!index.isValid())
        return;
    KXNoteListViewDelegate::paint(painter, option, index);
    auto* proxy = qobject_cast<KXNoteProxyModel*>(const_cast<QAbstractItemModel*>(index.model()));
    if (!proxy)
        return;
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QRect row = opt.rect;
    painter->save();
    const int readColumn = proxy->fieldIndex(QStringLiteral("read_amount"));
    // A negative column means that the field was not found, so no dot is drawn. A null value
    // converts to 0 and counts as unread.
    if (readColumn >= 0 && index.sibling(index.row(), readColumn).data(Qt::EditRole).toInt() == 0)
        QApplication::style()->drawItemPixmap(painter, QRect(row.x() + 29, row.y() + 7, 5, 5), Qt::AlignCenter,
                                              m_unreadDot);
    painter->setPen(colours().small);
    painter->setFont(m_smallFont);
    const QRect rect = sharerRect(row);
    const QString text = QCoreApplication::translate("KXNoteListViewDelegate", "From ") + sharerName(index, proxy);
    // Measured with the font set on the painter above; with another font the cut would not match
    // the drawn width.
    const QString shown = QFontMetrics(m_smallFont).elidedText(text, Qt::ElideRight, rect.width());
    const QPalette palette = opt.widget ? opt.widget->palette() : opt.palette;
    QApplication::style()->drawItemText(painter, rect, Qt::AlignLeft | Qt::AlignVCenter, palette, true, shown,
                                        QPalette::NoRole);
    painter->restore();
}

QString KXNoteSharedListViewDelegate::sharerName(const QModelIndex& index, KXNoteProxyModel* proxy)
{
    const QString sharerId = fieldText(index, proxy, QStringLiteral("share_by"));
    // Without a sharer id, or without a user record for it, the name is empty and the row shows
    // the prefix alone.
    if (sharerId.isEmpty())
        return QString();
    const std::shared_ptr<IKXRecord> user = KXNoteRecords::findUser(sharerId);
    return user ? user->stringValue(QStringLiteral("name")) : QString();
}
