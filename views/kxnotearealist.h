#ifndef KXNOTEAREALIST_H
#define KXNOTEAREALIST_H

#include <QString>
#include <QVariant>

class KXNoteProxyModel;
class QSqlTableModel;

// What the Shared To Me, My Share and Recycle Bin lists have in common: a title search
// over the local table, the two sort orders, and what came of a listing.
namespace KXNoteAreaList {

// Narrows the model to the rows whose "title" holds sKey literally (LIKE with every
// wildcard and quote of the key escaped); an empty key shows every row.
void setTitleFilter(QSqlTableModel* model, const QString& sKey);

// "created_at" for sort type 1 (by time), else "title", in nOrder (a Qt::SortOrder,
// or -1: descending); ties by "title", then "id", ascending.
void sortByTimeOrTitle(KXNoteProxyModel* proxy, int nSortType, int nOrder = -1);

// What came of a paged listing. The worker reports the total or the failure in one
// number, and with it whether the service answered every page (answered, the result's
// value): a page that failed after earlier ones leaves their rows in the table.
enum class Listing { Complete, Partial, Failed };
Listing listingOutcome(const QVariant& answered, int nRows);

// Reports a user action to the host's usage events.
void sendEvent(const char* sName);

} // namespace KXNoteAreaList

#endif
