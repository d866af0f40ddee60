#include "kxnoteattachmentstore.h"

#include "kxjsonwriter.h"
#include "kxnoteerror.h"
#include "kxnotepagestore.h"
#include "kxnotestoresession.h"
#include "kxnoteuserstore.h"
#include "kxservertext.h"

namespace {

struct Signature {
    size_t offset;
    const char* bytes;
    size_t length;
    const char* type;
};

// WebP is a RIFF file whose form type (at offset 8) is "WEBP"; "RIFF" alone is checked too.
const Signature signatures[] = {
    {0, "\x89PNG\r\n\x1a\n", 8, "image/png"},
    {0, "\xff\xd8\xff", 3, "image/jpeg"},
    {0, "GIF87a", 6, "image/gif"},
    {0, "GIF89a", 6, "image/gif"},
    {8, "WEBP", 4, "image/webp"},
};

bool hasAt(const std::string& sBytes, size_t nOffset, const char* sSig, size_t nLength)
{
    return sBytes.size() >= nOffset + nLength && sBytes.compare(nOffset, nLength, sSig, nLength) == 0;
}

} // namespace

std::string KXNoteAttachmentStore::imageType(const std::string& sBytes)
{
    for (const Signature& sig : signatures) {
        if (!hasAt(sBytes, sig.offset, sig.bytes, sig.length))
            continue;
        if (sig.offset == 8 && !hasAt(sBytes, 0, "RIFF", 4))
            continue;
        return sig.type;
    }
    return std::string();
}

std::string KXNoteAttachmentStore::tooLargeMessage() const
{
    return "the image is larger than the limit of " + KXServerText::byteSize(m_maxBytes) + "; it was not stored";
}

int KXNoteAttachmentStore::add(const KXNoteUser& user, const std::string& sPageId, const std::string& sBytes,
                               KXJsonWriter& json)
{
    const std::string sType = imageType(sBytes);
    if (sType.empty() || tooLarge(sBytes.size()))
        return KXNoteError::BadRequest;
    KXNoteStoreSession session(m_database, KXSqlTransaction::Write);
    if (!session.isValid())
        return KXNoteError::Internal;
    KXNotePageStore::Page page;
    const int nCode = KXNotePageStore::loadReadable(*session, user.id, sPageId, page);
    if (nCode != KXNoteError::Ok)
        return nCode;
    if (!page.editable)
        return KXNoteError::ReadOnly;
    const std::string sId = KXNoteUserStore::newId();
    KXSqlStatement insert = session->prepare(
        "INSERT INTO attachments(id, page_id, owner_id, content_type, size, content, created_at)"
        " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    insert.bind(1, sId).bind(2, page.id).bind(3, page.ownerId).bind(4, sType)
        .bind(5, static_cast<int64_t>(sBytes.size())).bindBlob(6, sBytes).bind(7, KXServerText::nowMs());
    if (!insert.exec() || !session.commit())
        return KXNoteError::Internal;
    json.beginObject().field("id", sId).field("url", "attachments/" + sId).endObject();
    return KXNoteError::Ok;
}

int KXNoteAttachmentStore::read(const KXNoteUser& user, const std::string& sId, Attachment& attachment)
{
    KXNoteStoreSession session(m_database, KXSqlTransaction::Read);
    if (!session.isValid())
        return KXNoteError::Internal;
    std::string sPageId;
    {
        KXSqlStatement stmt = session->prepare("SELECT page_id, content_type, content FROM attachments WHERE id = ?1");
        stmt.bind(1, sId);
        if (!stmt.next())
            return stmt.failed() ? KXNoteError::Internal : KXNoteError::NotFound;
        sPageId = stmt.text(0);
        attachment.contentType = stmt.text(1);
        attachment.content = stmt.blob(2);
    }
    // The page's own rule: its owner and its share recipients, while its note is live.
    KXNotePageStore::Page page;
    const int nCode = KXNotePageStore::loadReadable(*session, user.id, sPageId, page);
    if (nCode != KXNoteError::Ok) {
        attachment = Attachment();
        return nCode;
    }
    return KXNoteError::Ok;
}
