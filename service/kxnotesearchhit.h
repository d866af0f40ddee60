#ifndef KXNOTESEARCHHIT_H
#define KXNOTESEARCHHIT_H

#include "common/kxnotecore_global.h"

#include <QList>
#include <QString>

class IKXRecord;

// What a search hit's row shows besides its note fields: the highlighted title, the
// folder path and the body snippet as the service sent them (HTML-escaped text with the
// matches in <em>...</em>), and its place in the service's order. A hit keeps them in
// two spare fields of its "notes" row.
struct KXNOTECORE_EXPORT KXNoteSearchHit
{
    // One run of text and whether it is a match.
    struct Segment {
        QString text;
        bool match = false;
    };

    static const char RankField[];   // the place in the service's order, zero-padded
    static const char ExtrasField[]; // title, path and snippet as compact JSON

    QString title;
    QString path;
    QString snippet;

    // Empty hit when the record carries none.
    static KXNoteSearchHit fromRecord(const IKXRecord& record);
    // sExtras: the ExtrasField's value.
    static KXNoteSearchHit fromExtras(const QString& sExtras);
    void store(IKXRecord& record, int nRank) const;
    // Sorts as text in the order of the numbers.
    static QString rankText(int nRank);

    // The marked text as runs, entities decoded; plainText drops the marks.
    static QList<Segment> segments(const QString& sMarked);
    static QString plainText(const QString& sMarked);
};

#endif
