#ifndef KXNOTESHAREREQUEST_H
#define KXNOTESHAREREQUEST_H

#include <QString>
#include <QVariantList>

// The requests that manage a note's shares: the people it can be shared with, who it
// is shared with, and sharing, changing or stopping a share. Result codes as for every
// request of the note service (0 success, -1 bad argument or answer, the errCode of a
// refusal, a transport code); every id and account is percent-encoded once.
//
// A person is a QVariantMap with "id", "name" and "username" (the account); a recipient
// adds "permission" ("read" or "edit"), "read" (bool) and "created_at" (local time).
namespace KXNoteShareRequest {

enum PathIndex { SearchUsers = 0, ListRecipients, SharePage, SetPermission, StopSharing, PathCount };

QString path(int index);

// People other than the caller whose account or name holds sText; nTotal gets the total.
int searchUsers(const QString& sToken, const QString& sText, int nStart, int nLength, QVariantList& people,
                int& nTotal);
// Every recipient of one of the caller's pages (all pages of the listing).
int listRecipients(const QString& sToken, const QString& sPageId, QVariantList& recipients);
int sharePage(const QString& sToken, const QString& sPageId, const QString& sAccount, bool bEdit);
int setPermission(const QString& sToken, const QString& sPageId, const QString& sAccount, bool bEdit);
int stopSharing(const QString& sToken, const QString& sPageId, const QString& sAccount);

} // namespace KXNoteShareRequest

#endif
