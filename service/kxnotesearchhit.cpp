/*
 * Packs a search hit's marked texts and rank into two text fields of a record, reads the texts
 * back, and splits a marked text into runs for display. store writes title, path and snippet as
 * one JSON object, and fromRecord hands that field to fromExtras. The marks and entities stay in
 * the stored texts and are resolved when segments or plainText is called.
 */
#include "service/kxnotesearchhit.h"

#include "host/ikxrecord.h"

#include <QJsonDocument>
#include <QJsonObject>

const char KXNoteSearchHit::RankField[] = "reserved3";
const char KXNoteSearchHit::ExtrasField[] = "reserved4";

namespace {

// Decodes in a single pass, so text made by one replacement is not decoded again: "&amp;lt;"
// becomes "&lt;", not "<". An ampersand that starts none of the five entities is kept as it is.
QString decodeEntities(const QString& sText)
{
    if (!sText.contains(QLatin1Char('&')))
        return sText;
    static const struct { const char* entity; QChar ch; } entities[] = {
        {"&lt;", QLatin1Char('<')}, {"&gt;", QLatin1Char('>')}, {"&quot;", QLatin1Char('"')},
        {"&#39;", QLatin1Char('\'')}, {"&amp;", QLatin1Char('&')},
    };
    QString sOut;
    sOut.reserve(sText.size());
    for (int i = 0; i < sText.size();) {
        bool bDecoded = false;
        if (sText.at(i) == QLatin1Char('&')) {
            for (const auto& entry : entities) {
                const QLatin1String entity(entry.entity);
                if (sText.midRef(i, entity.size()) == entity) {
                    sOut += entry.ch;
                    i += entity.size();
                    bDecoded = true;
                    break;
                }
            }
        }
        if (!bDecoded)
            sOut += sText.at(i++);
    }
    return sOut;
}

} // namespace

KXNoteSearchHit KXNoteSearchHit::fromRecord(const IKXRecord& record)
{
    return fromExtras(record.stringValue(QLatin1String(ExtrasField)));
}

KXNoteSearchHit KXNoteSearchHit::fromExtras(const QString& sExtras)
{
    KXNoteSearchHit hit;
    if (sExtras.isEmpty())
        return hit;
    // Text that does not parse gives an empty object, so the hit comes back with three empty
    // strings instead of an error.
    const QJsonObject object = QJsonDocument::fromJson(sExtras.toUtf8()).object();
    hit.title = object.value(QLatin1String("title")).toString();
    hit.path = object.value(QLatin1String("path")).toString();
    hit.snippet = object.value(QLatin1String("snippet")).toString();
    return hit;
}

void KXNoteSearchHit::store(IKXRecord& record, int nRank) const
{
    const QJsonObject object{{QLatin1String("title"), title}, {QLatin1String("path"), path},
                             {QLatin1String("snippet"), snippet}};
    record.setValue(QLatin1String(ExtrasField),
                    QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)), 0);
    record.setValue(QLatin1String(RankField), rankText(nRank), 0);
}

QString KXNoteSearchHit::rankText(int nRank)
{
    // Ten digits hold the largest int, so 42 becomes "0000000042" and sorts before "0000000100". A
    // negative rank is stored as 0, since a minus sign would break the text order.
    return QStringLiteral("%1").arg(qMax(0, nRank), 10, 10, QLatin1Char('0'));
}

// "a <em>b</em> c" gives "a ", the match "b" and " c". Marks are searched before entities are
// decoded, so an escaped "&lt;em&gt;" stays visible text.
QList<KXNoteSearchHit::Segment> KXNoteSearchHit::segments(const QString& sMarked)
{
    static const QLatin1String open("<em>"), close("</em>");
    QList<Segment> out;
    int nAt = 0;
    while (nAt < sMarked.size()) {
        const int nOpen = sMarked.indexOf(open, nAt);
        if (nOpen < 0)
            break;
        const int nClose = sMarked.indexOf(close, nOpen + open.size());
        if (nClose < 0)
            break;
        if (nOpen > nAt)
            out.append({decodeEntities(sMarked.mid(nAt, nOpen - nAt)), false});
        out.append({decodeEntities(sMarked.mid(nOpen + open.size(), nClose - nOpen - open.size())), true});
        nAt = nClose + close.size();
    }
    // After a mark without its closing tag, the rest, "<em>" included, becomes one ordinary run,
    // so no text is lost.
    if (nAt < sMarked.size())
        out.append({decodeEntities(sMarked.mid(nAt)), false});
    return out;
}

QString KXNoteSearchHit::plainText(const QString& sMarked)
{
    QString sOut;
    for (const Segment& segment : segments(sMarked))
        sOut += segment.text;
    return sOut;
}
