#ifndef KXNOTERECORDS_H
#define KXNOTERECORDS_H

#include "host/kxtable.h"
#include "service/kxnotesearchanswer.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// Turns the objects of the note service's answers into rows of the store tables.
//
// Each kind of object is read through a fixed list of JSON keys; a field takes the
// key's name unless noted (a note's "title" goes to "name", its "preview", the start
// of its text in folder listings, to "reserved5"). Service times become local display text. List mappings
// check the envelope first and return the envelope's code on failure; elements that
// are not objects, or have no id, are skipped so one bad element cannot spoil a batch.
// Runs on worker threads; the collection of users met in answers is mutex-guarded.
namespace KXNoteRecords {

enum Kind { User, Folder, Note, NotePage, Share, ShareSummary, TrashEntry };

// The JSON keys read for a kind, in order.
QStringList keys(Kind kind);
// The user keys ("id", "name", "token", "expired_time", ...).
QStringList userKeys();

// "yyyy-MM-ddTHH:mm:ss.zzzZ", "yyyy-MM-ddTHH:mm:ss" (both UTC) or a time with a signed
// offset ("…+0800", "…-0500", "…+05:30"; the offset's minutes are not read), as local
// "yyyy-MM-dd hh:mm" (or "yyyy-MM-dd" when dateOnly); empty for anything else.
QString convertTime(const QString& text, bool dateOnly);

// One record of the table's layout (a record with the kind's fields when table is null).
// The user kind keeps the table's columns plus the user keys, so no user key is dropped.
std::shared_ptr<IKXRecord> mapObject(Kind kind, const QJsonObject& object, std::shared_ptr<KXTable> table);
std::shared_ptr<IKXRecord> newUserRecord(std::shared_ptr<KXTable> table);

// A folder listing ("folders", "documents", "parent"): the listed folder's rows of the
// table are replaced by the answer's folders and notes. sFolderId is the folder asked
// for; it names the rows to replace when the answer does not. Returns the envelope code.
int mapFolderListing(const QString& answer, std::shared_ptr<KXTable> table, const QString& sFolderId);
// The child folders of a folder, in order, as records; nothing is stored. 0 on success.
int mapFolderChildren(const QString& answer, std::shared_ptr<KXTable> table,
                      QList<std::shared_ptr<IKXRecord>>& records);
// Told while a long list is mapped, every few hundred records and at its end: the
// records so far; those from nFirst on are new since the last call.
using RecordsMapped = std::function<void(const QList<std::shared_ptr<IKXRecord>>& records, int nFirst)>;
// One page of a folder tree ("folders", "total"): the folders as records, in order;
// nothing is stored; nTotal gets the reported "total" (0 when absent). The envelope code.
// onMapped, when given, sees the records as they are mapped (only of a valid answer),
// so the caller can hand the first folders on while the rest are still read.
int mapFolderTree(const QString& answer, std::shared_ptr<KXTable> table,
                  QList<std::shared_ptr<IKXRecord>>& records, int& nTotal,
                  const RecordsMapped& onMapped = RecordsMapped());
// Paged lists: append the page's rows, return the reported "total" (0 when absent).
// pnRows, when given, receives how many rows the page brought. The total and a failure
// code share the returned number: pbAnswered, when given, tells which it is (true when
// the service's answer was a success and its rows were taken).
int mapSharedToMe(const QString& answer, std::shared_ptr<KXTable> table, int* pnRows = nullptr,
                  bool* pbAnswered = nullptr);
int mapMyShares(const QString& answer, std::shared_ptr<KXTable> table, int* pnRows = nullptr,
                bool* pbAnswered = nullptr);
int mapTrash(const QString& answer, std::shared_ptr<KXTable> table, int* pnRows = nullptr,
             bool* pbAnswered = nullptr);
// Search hits become "notes" rows with "reserved1" = 1 and the "<em>" markers removed;
// each keeps its place (nStart + its index) and what its row shows (KXNoteSearchHit).
// Returns 0 or the failure; the reported "total" goes to pnTotal apart, so no count of
// hits can pass for a failure code or the other way round. pAnswer, when given, gets
// the total and whether the hits are close matches of a corrected text.
int mapSearch(const QString& answer, std::shared_ptr<KXTable> table, int* pnRows = nullptr, int nStart = 0,
              int* pnTotal = nullptr, KXNoteSearchAnswer* pAnswer = nullptr);
// Unmarks the hits of earlier searches.
void clearSearchMarks(std::shared_ptr<KXTable> table);
// The "unread" count of an unread-state answer, or the failure; pbAnswered tells which.
int mapUnreadState(const QString& answer, bool* pbAnswered = nullptr);
// The single object of a create/copy answer; appended when bStore. sNewId gets its id.
int mapSingle(Kind kind, const QString& answer, std::shared_ptr<KXTable> table, bool bStore, QString& sNewId);

// Users met in answers (sharers, authors), by id.
std::shared_ptr<IKXRecord> findUser(const QString& id);
void addUser(const QJsonObject& user);
void clearUsers();

} // namespace KXNoteRecords

#endif
