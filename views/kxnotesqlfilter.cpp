/*
 * Builds SQL conditions in layers: identifier and literal quote a name or a value, escapeLike
 * takes the meaning from wildcards, and equals and contains join the pieces.
 */
#include "views/kxnotesqlfilter.h"

namespace KXNoteSqlFilter {

QString identifier(const QString& sField)
{
    QString s = sField;
    s.remove(QChar(0));
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString literal(const QString& sValue)
{
    QString s = sValue;
    s.remove(QChar(0));
    s.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

QString escapeLike(const QString& sKey)
{
    QString out;
    out.reserve(sKey.size() + 8);
    for (const QChar c : sKey) {
        if (c == likeEscape() || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += likeEscape();
        out += c;
    }
    return out;
}

QString equals(const QString& sField, const QString& sValue)
{
    return identifier(sField) + QLatin1String(" = ") + literal(sValue);
}

QString equals(const QString& sField, int nValue)
{
    return identifier(sField) + QLatin1String(" = ") + QString::number(nValue);
}

QString contains(const QString& sField, const QString& sKey)
{
    // The key is escaped before the outer percent signs are added, so those two keep their
    // wildcard meaning: 5% becomes %5\%%.
    const QString pattern = QLatin1Char('%') + escapeLike(sKey) + QLatin1Char('%');
    return identifier(sField) + QLatin1String(" LIKE ") + literal(pattern)
        + QLatin1String(" ESCAPE ") + literal(QString(likeEscape()));
}

} // namespace KXNoteSqlFilter
