#ifndef KXNOTEREQUEST_H
#define KXNOTEREQUEST_H

#include "host/kxtable.h"
#include "service/kxnoterecords.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>

// The note service's REST requests. Each function checks its arguments (an empty
// token, id or null table sends nothing and returns -1), forms the address from the
// base address (kxAppInfo BaseUrl) and a fixed path, sends the token header, checks
// the answer's envelope and hands records to the mappers. Result codes: 0 success;
// -1 bad argument or an answer that is not an enveloped JSON object; 6 an unknown
// "status"; the answer's "errCode" for "failed" (-1 when it is missing or 0); any
// other transport code unchanged (401: the token was refused). The paged lists, the
// search and the unread state return their total (or unread count) on success.
// Every id, name, text and number put into a path, query or form body is
// percent-encoded exactly once.
namespace KXNoteRequest {

enum PathIndex {
    CreateNote = 0, ListFolder, MoveNote, DeleteNote, ListSharedToMe, SearchDocuments,
    CreateFolder, RenameFolder, MoveFolder, DeleteFolder, FolderChildren, AccessToken,
    UnreadState, ListMyShares, CopySharedNote, ListTrash, DeleteTrash, RestoreTrash,
    EmptyTrash, PathCount
};

// The path template of an endpoint ("folders/%1/rename", ...).
QString path(int index);

int parseEnvelope(const QString& answer, QJsonObject& data);
int parseEnvelopeList(const QString& answer, QJsonArray& data);

int createNote(const QString& sToken, const QString& sFolderId, std::shared_ptr<KXTable> table, QString& sNewId);
int listFolder(const QString& sToken, const QString& sFolderId, std::shared_ptr<KXTable> table);
int moveNote(const QString& sToken, const QString& sNoteId, const QString& sFolderId, std::shared_ptr<KXTable> table);
int deleteNote(const QString& sToken, const QString& sNoteId);
// The paged lists and the search: pnRows, when given, receives the rows of this page.
// A paged list returns its total or the failure in one number; pbAnswered, when given,
// is true only when the service answered the page (the number is then the total).
int listSharedToMe(const QString& sToken, int nStart, int nLength, std::shared_ptr<KXTable> table,
                   int* pnRows = nullptr, bool* pbAnswered = nullptr);
// The search returns 0 or the failure, and its hit total through pnTotal; pAnswer, when
// given, also gets whether the hits are close matches (KXNoteRecords::mapSearch).
int searchDocuments(const QString& sToken, const QString& sText, int nStart, int nLength,
                    std::shared_ptr<KXTable> table, int* pnRows = nullptr, int* pnTotal = nullptr,
                    KXNoteSearchAnswer* pAnswer = nullptr);
int createFolder(const QString& sToken, const QString& sName, const QString& sParentId, std::shared_ptr<KXTable> table, QString& sNewId);
int renameFolder(const QString& sToken, const QString& sFolderId, const QString& sName);
int moveFolder(const QString& sToken, const QString& sFolderId, const QString& sParentId, std::shared_ptr<KXTable> table);
int deleteFolder(const QString& sToken, const QString& sFolderId);
// Child folders of a folder as records of the table's layout; nothing is stored.
int folderChildren(const QString& sToken, const QString& sFolderId, std::shared_ptr<KXTable> table,
                   QList<std::shared_ptr<IKXRecord>>& records);
// One page of every folder below a folder (parents before children) as records of the
// table's layout; nothing is stored. nTotal gets the number of all folders below.
// A service without the endpoint answers 404. onMapped sees the records while they are
// mapped (KXNoteRecords::mapFolderTree).
int folderTree(const QString& sToken, const QString& sFolderId, int nStart, int nLength,
               std::shared_ptr<KXTable> table, QList<std::shared_ptr<IKXRecord>>& records, int& nTotal,
               const KXNoteRecords::RecordsMapped& onMapped = KXNoteRecords::RecordsMapped());
// mode 1 or 2; mode 2 sends the timestamp of the previous answer. The count or the
// failure; pbAnswered, when given, tells which.
int unreadState(const QString& sToken, int nMode, bool* pbAnswered = nullptr);
// The time stamp the next mode-2 request sends (empty before the first answer).
QString unreadTimestamp();
void resetUnreadTimestamp();
int listMyShares(const QString& sToken, int nStart, int nLength, std::shared_ptr<KXTable> table,
                 int* pnRows = nullptr, bool* pbAnswered = nullptr);
// The copy is stored only when table is a "notes" table.
int copySharedNote(const QString& sToken, const QString& sPageId, const QString& sFolderId, std::shared_ptr<KXTable> table);
int listTrash(const QString& sToken, int nStart, int nLength, std::shared_ptr<KXTable> table,
              int* pnRows = nullptr, bool* pbAnswered = nullptr);
int deleteTrash(const QString& sToken, const QString& sId);
int restoreTrash(const QString& sToken, const QString& sId);
int emptyTrash(const QString& sToken);

} // namespace KXNoteRequest

#endif
