#ifndef KXNOTESEARCHANSWER_H
#define KXNOTESEARCHANSWER_H

#include "common/kxnotecore_global.h"

#include <QString>
#include <QVariant>

class QJsonObject;

// What a search answer says besides its hits: how many there are, and whether they are
// close matches of another text because nothing matched the text searched for.
struct KXNOTECORE_EXPORT KXNoteSearchAnswer
{
    // The longest corrected text kept; a longer one is cut and ends in "…".
    static const int MaxCorrectedLength = 200;

    int total = 0;
    bool approximate = false;
    // The text the service searched instead (approximate answers only), on one line.
    QString corrected;
    // Where the next page of hits starts when the service ended this one early (its hits
    // lie in deep folders, whose paths are long); 0 when it did not say.
    int next = 0;

    // Takes "approximate" (true only as the JSON value true; missing or anything else:
    // an exact answer), "corrected" and "next" (a positive number) of a search answer's data.
    void readMatchKind(const QJsonObject& data);
    // As the worker reports it (cmdFinished's var): "total", "approximate", "corrected", "next".
    QVariant toVariant() const;
    // Anything that is not such a map is an exact answer without hits.
    static KXNoteSearchAnswer fromVariant(const QVariant& var);
};

#endif
