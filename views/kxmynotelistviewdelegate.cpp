#include "views/kxmynotelistviewdelegate.h"

#include "views/kxnoteproxymodel.h"
#include "views/kxsearchhitrow.h"

#include <QPainter>

namespace {

KXNoteProxyModel* proxyOf(const QModelIndex& index)
{
    return qobject_cast<KXNoteProxyModel*>(const_cast<QAbstractItemModel*>(index.model()));
}

} // namespace

KXMyNoteListViewDelegate::KXMyNoteListViewDelegate(QObject* parent)
    : KXNoteListViewDelegate(parent)
{
}

bool KXMyNoteListViewDelegate::isSearchHit(const QModelIndex& index)
{
    KXNoteProxyModel* proxy = proxyOf(index);
    return proxy && proxy->fieldText(index, QStringLiteral("reserved1")) == QLatin1String("1")
           && !proxy->fieldText(index, QLatin1String(KXNoteSearchHit::ExtrasField)).isEmpty();
}

QSize KXMyNoteListViewDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = KXNoteListViewDelegate::sizeHint(option, index);
    if (isSearchHit(index))
        size.setHeight(qMax(size.height(), int(KXSearchHitRow::RowHeight)));
    return size;
}

void KXMyNoteListViewDelegate::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    // A hit's row: band, separator and icon as any row (its title and date are left
    // out there), then the hit's own lines.
    KXNoteListViewDelegate::drawRow(painter, option, index);
    if (!isSearchHit(index))
        return;
    KXNoteProxyModel* proxy = proxyOf(index);
    const KXNoteSearchHit hit =
        KXNoteSearchHit::fromExtras(proxy->fieldText(index, QLatin1String(KXNoteSearchHit::ExtrasField)));
    const QString sPath = hit.path.isEmpty() ? tr("My Notes") : hit.path;
    // The band runs past the viewport's right edge; the hit's lines end inside it.
    QRect lines = bandRect(option);
    lines.setRight(qMin(lines.right(), option.rect.right()));
    KXSearchHitRow::paint(painter, lines, hit, proxy->data(index, Qt::DisplayRole).toString(), sPath,
                          fieldText(index, proxy, QStringLiteral("updated_at")), m_titleFont, m_smallFont);
}

QString KXMyNoteListViewDelegate::titleText(const QModelIndex& index, KXNoteProxyModel* proxy) const
{
    return isSearchHit(index) ? QString() : proxy->data(index, Qt::DisplayRole).toString();
}

QString KXMyNoteListViewDelegate::dateText(const QModelIndex& index, KXNoteProxyModel* proxy) const
{
    return isSearchHit(index) ? QString() : fieldText(index, proxy, QStringLiteral("updated_at"));
}

QString KXMyNoteListViewDelegate::previewText(const QModelIndex& index, KXNoteProxyModel* proxy) const
{
    // Notes only (type 2), and not search hits ("reserved1" 1), which carry no preview.
    if (fieldText(index, proxy, QStringLiteral("type")).toInt() != 2
        || fieldText(index, proxy, QStringLiteral("reserved1")).toInt() == 1)
        return QString();
    // The folder listing's "preview" is kept in "reserved5".
    return previewLine(fieldText(index, proxy, QStringLiteral("reserved5")));
}

QString KXMyNoteListViewDelegate::previewLine(const QString& sPreview)
{
    // The service marks where an image stands (U+FFFC); the list says it in its language.
    const QChar image(0xfffc);
    if (!sPreview.contains(image))
        return sPreview;
    QString sLine = sPreview;
    return sLine.replace(image, tr("[Image]"));
}
