#ifndef KXNOTELIMITS_H
#define KXNOTELIMITS_H

#include <QString>

// How much the module takes from the service: a broken or hostile service cannot make
// it hold more than these settings allow. A listing over a bound keeps what it read
// and ends with the result TooMuch, which the views show as "the service sent more
// than …".
namespace KXNoteLimits {

// Result code of a listing cut at a bound (the transport's AnswerTooLarge is -7).
const int TooMuch = -8;

qint64 listBytes();   // one list answer (service/maxListBytes)
int listItems();      // one listing over all its pages (service/maxListItems)
int treeFolders();    // one tree walk (tree/maxFolders)
int treeDepth();      // levels of one tree walk (tree/maxDepth)

// Logs that a bound was reached: sWhat is the thing counted ("notes of a folder listing").
void report(const char* sWhat, qint64 nLimit);

} // namespace KXNoteLimits

#endif
