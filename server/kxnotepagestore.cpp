/*
 * Loads, saves and creates note pages, with the caller's right to a page settled by the query that
 * loads it. loadReadable turns a row into a Page that carries those rights along, and reading, the
 * right check and saving all start from it. A save runs in one write session: compare versions,
 * turn inline images into attachments, sanitize, record history, update the row and the search
 * index, commit. replaceText does the history, row and index steps without committing, so its
 * caller must own the transaction.
 */
#include "server/kxnotepagestore.h"

#include "server/kxhtmlsanitizer.h"
#include "server/kxnoteattachmentstore.h"
#include "server/kxnotedocumentstore.h"
#include "server/kxjsonwriter.h"
#include "server/kxnoteerror.h"
#include "server/kxnotefolderstore.h"
#include "server/kxnotepreviewtext.h"
#include "server/kxnoterecordwriter.h"
#include "server/kxnotestoresession.h"
#include "server/kxsearchindex.h"
#include "server/kxservertext.h"

namespace {

const size_t previewLength = 200;

} // namespace

// One query answers both whether the page exists and whether the user may see it. A missing page,
// one whose note is trashed and one not shared with the user all give no row, so all three come
// back as NotFound.
int KXNotePageStore::loadReadable(KXSqlConnection& connection, const std::string& sUserId,
                                  const std::string& sPageId, Page& page, bool bBody)
{
// A macro so the body column joins the literal at compile time and both variants keep the column
// order that columns() reads by position. LEFT JOIN keeps the owner's row when there is no share;
// COALESCE then fills in the share's columns.
#define KX_READABLE_SELECT(body) \
    "SELECT p.id, p.owner_id, p.title, " body ", p.version, p.updated_at, p.preview_text," \
    " COALESCE(s.id, ''), COALESCE(s.permission, 0), COALESCE(s.read_amount, 1), p.updated_by" \
    " FROM pages p JOIN documents d ON d.page_id = p.id AND d.trashed = 0" \
    " LEFT JOIN shares s ON s.page_id = p.id AND s.user_id = ?2" \
    " WHERE p.id = ?1 AND (p.owner_id = ?2 OR s.id IS NOT NULL)"
    KXSqlStatement stmt = connection.prepare(bBody ? KX_READABLE_SELECT("p.body") : KX_READABLE_SELECT("''"));
#undef KX_READABLE_SELECT
    stmt.bind(1, sPageId).bind(2, sUserId);
    // A read that failed is no missing page (an outage answers 503, not 40004).
    if (!stmt.next())
        return stmt.failed() ? KXNoteError::Internal : KXNoteError::NotFound;
    std::string sShareId;
    int64_t nPermission = 0;
    int nReadAmount = 0;
    stmt.columns(page.id, page.ownerId, page.title, page.body, page.version, page.updatedAt, page.preview, sShareId,
                 nPermission, nReadAmount, page.updatedBy);
    // Ownership outranks a share row: an owner who also had a share with permission 0 would still
    // be editable, with an empty shareId, so readPage marks nothing for them.
    const bool bOwner = page.ownerId == sUserId;
    page.shareId = bOwner ? std::string() : sShareId;
    page.editable = bOwner || nPermission == KXShareEdit;
    page.readAmount = bOwner ? 1 : nReadAmount;
    return KXNoteError::Ok;
}

int KXNotePageStore::editRight(const KXNoteUser& user, const std::string& sPageId)
{
    KXNoteServiceDb::Lease connection = m_database.acquire();
    if (!connection.isValid())
        return KXNoteError::Internal;
    Page page;
    const int nCode = loadReadable(*connection, user.id, sPageId, page);
    if (nCode != KXNoteError::Ok)
        return nCode;
    return page.editable ? int(KXNoteError::Ok) : int(KXNoteError::ReadOnly);
}

// On other engines the lookup has a lease of its own, which ends before savePage's session begins.
std::string KXNotePageStore::lockOwner(KXNoteServiceDb& database, const std::string& sUserId,
                                       const std::string& sPageId)
{
    // SQLite's file has one writer at a time anyway.
    if (database.engine() == KXSqlConnection::SQLite)
        return sUserId;
    KXNoteServiceDb::Lease connection = database.acquire();
    if (!connection.isValid())
        return sUserId;
    KXSqlStatement stmt = connection->prepare("SELECT owner_id FROM pages WHERE id = ?1");
    stmt.bind(1, sPageId);
    return stmt.next() ? stmt.text(0) : sUserId;
}

// sTitle receives the trimmed text even when the check fails, and the length is measured after
// trimming, so blanks around a title do not count.
int KXNotePageStore::checkTitle(const std::string& sRaw, std::string& sTitle)
{
    sTitle = KXServerText::trimmed(sRaw);
    if (KXServerText::utf8Length(sTitle) > KXNoteFolderStore::MaxNameLength
        || KXServerText::hasControlChars(sTitle) || !KXServerText::isValidUtf8(sTitle))
        return KXNoteError::BadName;
    return KXNoteError::Ok;
}

std::string KXNotePageStore::previewOf(const std::string& sPlainText)
{
    // Cut on a character boundary so the preview stays valid UTF-8.
    size_t nChars = 0, nAt = 0;
    while (nAt < sPlainText.size() && nChars < previewLength) {
        ++nAt;
        // Continuation bytes have 10 as their top bits. For the bytes 61 C3 A9 the first round
        // stops at nAt 1; the second takes C3, then A9 here, and ends at nAt 3 with nChars 2.
        while (nAt < sPlainText.size() && (static_cast<unsigned char>(sPlainText[nAt]) & 0xc0) == 0x80)
            ++nAt;
        ++nChars;
    }
    return sPlainText.substr(0, nAt);
}

void KXNotePageStore::writePage(KXJsonWriter& json, const Page& page)
{
    json.beginObject()
        .field("id", page.id)
        .field("title", page.title)
        .field("body", page.body)
        .field("version", page.version)
        .field("editable", page.editable)
        .field("updated_at", KXServerText::formatTime(page.updatedAt))
        .field("preview", KXNoteRecordWriter::oneLinePreview(page.preview, KXNoteRecordWriter::PreviewChars))
        .endObject();
}

int KXNotePageStore::readPage(const KXNoteUser& user, const std::string& sPageId, KXJsonWriter& json)
{
    KXNoteServiceDb::Lease connection = m_database.acquire();
    if (!connection.isValid())
        return KXNoteError::Internal;
    Page page;
    {
        // The block ends the read transaction before the update below runs on the same connection.
        KXSqlTransaction transaction(*connection, KXSqlTransaction::Read);
        const int nCode = loadReadable(*connection, user.id, sPageId, page);
        if (nCode != KXNoteError::Ok)
            return nCode;
    }
    // Only the first read through a share writes: once read_amount is 1, later reads skip the
    // update.
    if (!page.shareId.empty() && page.readAmount == 0) {
        KXSqlStatement mark = connection->prepare(
            "UPDATE shares SET read_amount = 1, updated_at = ?2 WHERE id = ?1");
        mark.bind(1, page.shareId).bind(2, KXServerText::nowMs());
        if (!mark.exec())
            return KXNoteError::Internal;
        connection->noteWrite();
    }
    writePage(json, page);
    return KXNoteError::Ok;
}

int KXNotePageStore::savePage(const KXNoteUser& user, const std::string& sPageId, const std::string& sRawTitle,
                              const std::string& sRawBody, int64_t nVersion, KXJsonWriter& json)
{
    std::string sTitle;
    if (checkTitle(sRawTitle, sTitle) != KXNoteError::Ok)
        return KXNoteError::BadName;
    KXNoteStoreSession session(m_database, KXSqlTransaction::Write, {lockOwner(m_database, user.id, sPageId)});
    if (!session.isValid())
        return KXNoteError::Internal;
    Page page;
    // Loaded again inside the write session, so rights and version are those of the row about to
    // be written, whatever editRight answered earlier.
    const int nCode = loadReadable(*session, user.id, sPageId, page);
    if (nCode != KXNoteError::Ok)
        return nCode;
    if (!page.editable)
        return KXNoteError::ReadOnly;
    // Two editors open version 7: the first save stores 8, the second still sends 7 and is refused
    // here instead of overwriting the first.
    if (page.version != nVersion)
        return KXNoteError::StaleVersion;
    // Images the earlier page kept inline are not lost: they become the page's attachments.
    std::string sKept = sRawBody;
    if (!KXNoteAttachmentStore::keepInlineImages(*session, page.id, page.ownerId, m_imageMaxBytes, sKept))
        return KXNoteError::Internal;
    // commit() runs only if replaceText succeeded. Passing false for bKeep leaves it to m_rules
    // whether the old text gets a history version of its own.
    if (!replaceText(*session, page, user.id, sTitle, KXHtmlSanitizer::sanitize(sKept), m_rules, false)
        || !session.commit())
        return KXNoteError::Internal;
    writePage(json, page);
    return KXNoteError::Ok;
}

// page takes its new values before the update runs, so after a false result its fields may not
// match the stored row and must not be sent to the client.
bool KXNotePageStore::replaceText(KXSqlConnection& connection, Page& page, const std::string& sUserId,
                                  const std::string& sTitle, const std::string& sBody,
                                  const KXNotePageHistory::Rules& rules, bool bKeep)
{
    const std::string sPlain = KXHtmlSanitizer::plainText(sBody);
    std::string sOldPlain;
    {
        // Page does not carry the plain text, yet the index needs the old one, so it is read
        // before the update replaces it.
        KXSqlStatement old = connection.prepare("SELECT plain_text FROM pages WHERE id = ?1");
        old.bind(1, page.id);
        if (!old.next())
            return false;
        old.columns(sOldPlain);
    }
    const int64_t nNow = KXServerText::nowMs();
    const KXNotePageHistory::Text replaced{page.id, page.title, page.body, page.updatedBy, page.updatedAt};
    if (!KXNotePageHistory::beforeSave(connection, replaced, sTitle, sBody, sUserId, nNow, rules, bKeep))
        return false;
    // Copied because page.title is overwritten next, while the index call below still needs the
    // old title.
    const std::string sOldTitle = page.title;
    const int64_t nVersion = page.version;
    page.title = sTitle;
    page.body = sBody;
    page.preview = KXNotePreviewText::of(sBody);
    page.version = nVersion + 1;
    page.updatedAt = nNow;
    page.updatedBy = sUserId;
    KXSqlStatement update = connection.prepare(
        "UPDATE pages SET title = ?2, body = ?3, plain_text = ?4, preview_text = ?5, version = ?6,"
        " updated_by = ?7, updated_at = ?8 WHERE id = ?1 AND version = ?9");
    update.bind(1, page.id).bind(2, sTitle).bind(3, sBody).bind(4, sPlain).bind(5, page.preview)
        .bind(6, page.version).bind(7, sUserId).bind(8, page.updatedAt).bind(9, nVersion);
    // The index entry goes under the page's owner, not the user who saved, so an edit through a
    // share stays in the owner's index.
    return update.exec()
           && KXSearchIndex::pageWritten(connection, page.ownerId, page.id, {&sOldTitle, &sOldPlain},
                                         {&sTitle, &sPlain});
}

int KXNotePageStore::keepAsNote(const KXNoteUser& user, const std::string& sRawTitle, const std::string& sRawBody,
                                KXJsonWriter& json)
{
    std::string sTitle;
    if (checkTitle(sRawTitle, sTitle) != KXNoteError::Ok)
        return KXNoteError::BadName;
    KXNoteStoreSession session(m_database, KXSqlTransaction::Write, {user.id});
    if (!session.isValid())
        return KXNoteError::Internal;
    KXFolderRow root;
    if (!KXNoteFolderStore::loadFolder(*session, user.id, user.rootFolderId, root))
        return KXNoteError::NotFound;
    // The page is made first: its inline images become its attachments, as a save's do.
    KXNoteRow row;
    if (!KXNoteDocumentStore::insertNote(*session, user.id, root.id, sTitle, std::string(), row))
        return KXNoteError::Internal;
    std::string sKept = sRawBody;
    if (!KXNoteAttachmentStore::keepInlineImages(*session, row.pageId, user.id, m_imageMaxBytes, sKept))
        return KXNoteError::Internal;
    const std::string sBody = KXHtmlSanitizer::sanitize(sKept);
    const std::string sPlain = KXHtmlSanitizer::plainText(sBody);
    KXSqlStatement update = session->prepare(
        "UPDATE pages SET body = ?2, plain_text = ?3, preview_text = ?4 WHERE id = ?1");
    // Version and times are not set here: they stay as insertNote left them, and no history is
    // written since the new page had no earlier text.
    update.bind(1, row.pageId).bind(2, sBody).bind(3, sPlain).bind(4, KXNotePreviewText::of(sBody));
    const std::string sNoText;
    // The title stands on both the old and the new side because insertNote already made the page
    // with it; the empty old text says that only the body is new to the index.
    if (!update.exec()
        || !KXSearchIndex::pageWritten(*session, user.id, row.pageId, {&sTitle, &sNoText}, {&sTitle, &sPlain})
        || !session.commit())
        return KXNoteError::Internal;
    KXNoteRecordWriter::writeNote(json, row);
    return KXNoteError::Ok;
}
