/*
 * Helpers that list views share: a search key becomes a model filter, a sort choice becomes a
 * chain of sort keys, and a listing's answer and row count become one outcome. They hold no state.
 */
#include "views/kxnotearealist.h"

#include "host/ikxsingleton.h"
#include "host/kxmeridian.h"
#include "views/kxnoteproxymodel.h"
#include "views/kxnotesqlfilter.h"

#include <QSqlTableModel>

namespace KXNoteAreaList {

void setTitleFilter(QSqlTableModel* model, const QString& sKey)
{
    if (!model)
        return;
    model->setFilter(sKey.isEmpty() ? QString() : KXNoteSqlFilter::contains(QStringLiteral("title"), sKey));
}

void sortByTimeOrTitle(KXNoteProxyModel* proxy, int nSortType, int nOrder)
{
    if (!proxy)
        return;
    const int title = proxy->fieldIndex(QStringLiteral("title"));
    const int column = nSortType == 1 ? proxy->fieldIndex(QStringLiteral("created_at")) : title;
    // Without the chosen column nothing is sorted and the present order stays; a missing
    // "created_at" does not fall back to the title.
    if (column < 0)
        return;
    const Qt::SortOrder order = nOrder == Qt::AscendingOrder ? Qt::AscendingOrder : Qt::DescendingOrder;
    KXNoteProxyModel::SortKeys keys{{column, order}};
    if (title >= 0 && title != column)
        keys.append({title, Qt::AscendingOrder});
    const int id = proxy->fieldIndex(QStringLiteral("id"));
    if (id >= 0)
        keys.append({id, Qt::AscendingOrder});
    proxy->setSortKeys(keys);
}

Listing listingOutcome(const QVariant& answered, int nRows)
{
    if (answered.toBool())
        return Listing::Complete;
    // Only an unanswered listing gets here: with 3 rows it is Partial, with 0 Failed.
    return nRows > 0 ? Listing::Partial : Listing::Failed;
}

void sendEvent(const char* sName)
{
    IKXSingleton<KxMeridian>::getInstance()->send(QString::fromLatin1(sName), QString(), false);
}

} // namespace KXNoteAreaList
