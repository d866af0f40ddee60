#include "kxnotearealist.h"

#include "ikxsingleton.h"
#include "kxmeridian.h"
#include "kxnoteproxymodel.h"
#include "kxnotesqlfilter.h"

#include <QSqlTableModel>

namespace KXNoteAreaList {

namespace {
const int kUnknownStatus = 6;
const int kFirstFailureCode = 300;
} // namespace

void setTitleFilter(QSqlTableModel* model, const QString& sKey)
{
    if (!model)
        return;
    model->setFilter(sKey.isEmpty() ? QString() : KXNoteSqlFilter::contains(QStringLiteral("title"), sKey));
}

void sortByTimeOrTitle(KXNoteProxyModel* proxy, int nSortType)
{
    if (!proxy)
        return;
    const int column = proxy->fieldIndex(nSortType == 1 ? QStringLiteral("created_at") : QStringLiteral("title"));
    if (column >= 0)
        proxy->setSortKeys({{column, Qt::DescendingOrder}});
}

bool listingFailed(int res, int nRows)
{
    return nRows == 0 && (res < 0 || res == kUnknownStatus || res >= kFirstFailureCode);
}

bool countFailed(int res)
{
    return res < 0 || res >= kFirstFailureCode;
}

void sendEvent(const char* sName)
{
    IKXSingleton<KxMeridian>::getInstance()->send(QString::fromLatin1(sName), QString(), false);
}

} // namespace KXNoteAreaList
