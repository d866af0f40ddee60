#ifndef KXNOTEPAGESTORE_H
#define KXNOTEPAGESTORE_H

#include "server/kxnotepagehistory.h"
#include "server/kxnoterows.h"

#include <cstdint>
#include <string>

class KXJsonWriter;
class KXNoteServiceDb;
class KXSqlConnection;

// Note pages for the editor: read (marking a shared page read) and versioned save.
class KXNotePageStore
{
public:
    struct Page {
        std::string id;
        std::string ownerId;
        std::string title;
        std::string body;
        int64_t version = 0;
        int64_t updatedAt = 0;
        std::string updatedBy;
        std::string preview;  // as kept (KXNotePreviewText)
        bool editable = false;
        std::string shareId;  // set when the caller reads through a share
        int readAmount = 1;
    };

    // nImageMaxBytes: the largest inline image a saved body may turn into an attachment.
    KXNotePageStore(KXNoteServiceDb& database, uint64_t nImageMaxBytes,
                    const KXNotePageHistory::Rules& rules = KXNotePageHistory::Rules())
        : m_database(database), m_imageMaxBytes(nImageMaxBytes), m_rules(rules) {}

    // data = {id, title, body, version, editable, updated_at, preview}: preview as a
    // folder listing shows it
    int readPage(const KXNoteUser& user, const std::string& sPageId, KXJsonWriter& json);
    // Refused with StaleVersion when nVersion is not the stored one, ReadOnly for a
    // read-only share; the body is stored sanitized, the text it replaces is kept in the
    // page's history (KXNotePageHistory). Inline images (data: PNG, JPEG, GIF
    // or WebP within the attachment limit) become attachments of the page in the same
    // transaction, the body referring to them as ../attachments/<id>.
    int savePage(const KXNoteUser& user, const std::string& sPageId, const std::string& sTitle,
                 const std::string& sBody, int64_t nVersion, KXJsonWriter& json);
    // A new note of the caller's own, in their root folder, from text they hold on a page
    // they can no longer save (its share stopped): the title and body are sanitised and its
    // inline images kept as attachments, as a save's are. Nothing of the page itself is
    // read, so it needs no right on it.
    int keepAsNote(const KXNoteUser& user, const std::string& sTitle, const std::string& sBody, KXJsonWriter& json);

    // Whether the user may write the page (its owner, or an edit share): Ok, NotFound,
    // ReadOnly, or Internal when the storage cannot tell. Checked before a save's or an
    // upload's body is read; the write checks again in its transaction.
    int editRight(const KXNoteUser& user, const std::string& sPageId);
    // A page of a live note that the user owns or that is shared with the user; without
    // bBody its body is left empty (unread).
    static int loadReadable(KXSqlConnection& connection, const std::string& sUserId,
                            const std::string& sPageId, Page& page, bool bBody = true);
    // Trims the title and checks it (may be empty); 0 or BadName.
    static int checkTitle(const std::string& sRaw, std::string& sTitle);
    // The account a write of this page locks: its owner (whoever writes it, through a
    // share too), read before the write begins since a page never changes hands; sUserId
    // when there is no such page (the write then finds nothing).
    static std::string lockOwner(KXNoteServiceDb& database, const std::string& sUserId, const std::string& sPageId);
    // The first characters of a text, as many as a kept preview has.
    static std::string previewOf(const std::string& sPlainText);
    // Writes sTitle and the sanitised sBody over a page loaded by loadReadable (still at
    // its version), as sUserId, keeping what they replace in the page's history (bKeep:
    // as a version of its own in any case); page becomes the page as written.
    static bool replaceText(KXSqlConnection& connection, Page& page, const std::string& sUserId,
                            const std::string& sTitle, const std::string& sBody,
                            const KXNotePageHistory::Rules& rules, bool bKeep);
    // data = {id, title, body, version, editable, updated_at, preview}, as readPage.
    static void writePage(KXJsonWriter& json, const Page& page);

private:

    KXNoteServiceDb& m_database;
    uint64_t m_imageMaxBytes;
    KXNotePageHistory::Rules m_rules;
};

#endif
