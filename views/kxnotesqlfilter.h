#ifndef KXNOTESQLFILTER_H
#define KXNOTESQLFILTER_H

#include "common/kxnotecore_global.h"

#include <QString>

// Builds the WHERE texts that the views hand to QSqlTableModel::setFilter. The table
// model takes raw SQL there, so every outside value (folder ids, search keys) goes in
// as a quoted literal and LIKE keys have their wildcards escaped: no value can change
// what the filter means.
namespace KXNoteSqlFilter {

// The escape character of the LIKE patterns built here.
inline constexpr QChar likeEscape() { return QLatin1Char('\\'); }

// A field name as a quoted SQL identifier ("na""me").
KXNOTECORE_EXPORT QString identifier(const QString& sField);
// A value as an SQL text literal with its quotes doubled ('it''s'); NUL characters
// are dropped (they would end the statement text early).
KXNOTECORE_EXPORT QString literal(const QString& sValue);
// sKey with %, _ and the escape character escaped, for use inside a LIKE pattern.
KXNOTECORE_EXPORT QString escapeLike(const QString& sKey);

// field = 'value'
KXNOTECORE_EXPORT QString equals(const QString& sField, const QString& sValue);
// field = number
KXNOTECORE_EXPORT QString equals(const QString& sField, int nValue);
// field LIKE '%key%' ESCAPE '\': rows whose field contains the key literally.
KXNOTECORE_EXPORT QString contains(const QString& sField, const QString& sKey);

} // namespace KXNoteSqlFilter

#endif
