#ifndef KXNOTEAREALIST_H
#define KXNOTEAREALIST_H

#include <QString>

class KXNoteProxyModel;
class QSqlTableModel;

// What the Shared To Me, My Share and Recycle Bin lists have in common: a title search
// over the local table, the two sort orders, and reading a listing's or a count's
// result code.
namespace KXNoteAreaList {

// Narrows the model to the rows whose "title" holds sKey literally (LIKE with every
// wildcard and quote of the key escaped); an empty key shows every row.
void setTitleFilter(QSqlTableModel* model, const QString& sKey);

// "created_at" for sort type 1 (by time), else "title", in nOrder (a Qt::SortOrder,
// or -1: descending); ties by "title", then "id", ascending.
void sortByTimeOrTitle(KXNoteProxyModel* proxy, int nSortType, int nOrder = -1);

// A paged listing reports the total on success and a result code on failure, in the
// same number. A listing that stored no row failed when that number is one of the
// failure codes: negative (no answer), 6 (unknown status), or 300 and above (an HTTP
// status or one of the service's error codes).
bool listingFailed(int res, int nRows);

// An unread count is trusted from 0 to 299: negative values are transport failures
// and 300 and above are HTTP statuses or error codes. The badge shows every count from
// 100 on alike, so nothing visible is lost by the bound.
bool countFailed(int res);

// Reports a user action to the host's usage events.
void sendEvent(const char* sName);

} // namespace KXNoteAreaList

#endif
