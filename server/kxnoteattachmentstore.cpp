/*
 * Keeps images as database rows tied to a page and gives them out under that page's access rule.
 * Images come in as raw uploads through add() or as base64 addresses inside an HTML body, which
 * keepInlineImages() replaces by links. Both take the type from the leading bytes with imageType()
 * and save through insert(). keepInlineImages() and insert() work on the caller's connection and
 * leave the commit to it, while add() and read() open their own session.
 */
#include "server/kxnoteattachmentstore.h"

#include "server/kxjsonwriter.h"
#include "server/kxnoteerror.h"
#include "server/kxnotepagestore.h"
#include "server/kxnotestoresession.h"
#include "server/kxnoteuserstore.h"
#include "server/kxservertext.h"

#include <cctype>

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
    // The size test comes first because compare() throws when the offset lies past the end of the
    // string.
    return sBytes.size() >= nOffset + nLength && sBytes.compare(nOffset, nLength, sSig, nLength) == 0;
}

int base64Value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Standard base64 with optional padding and white space; false on anything else.
bool fromBase64(const std::string& sText, std::string& sBytes)
{
    sBytes.clear();
    sBytes.reserve(sText.size() / 4 * 3);
    uint32_t nBits = 0;
    int nCount = 0;
    bool bPadding = false;
    for (const char ch : sText) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
            continue;
        if (c == '=') {
            bPadding = true;
            continue;
        }
        const int nValue = base64Value(c);
        // Once a "=" was seen, only more "=" and white space may follow; a further letter fails
        // the text.
        if (nValue < 0 || bPadding)
            return false;
        // Four characters of 6 bits make three bytes: "TWFu" gives 19, 22, 5 and 46, together
        // 0x4D616E, which is "Man".
        nBits = (nBits << 6) | uint32_t(nValue);
        if (++nCount == 4) {
            sBytes.push_back(char((nBits >> 16) & 0xff));
            sBytes.push_back(char((nBits >> 8) & 0xff));
            sBytes.push_back(char(nBits & 0xff));
            nBits = 0;
            nCount = 0;
        }
    }
    // A single left-over character carries 6 bits, too few for a byte. Two carry 12, whose last 4
    // are dropped: "TQ" gives 1232, and 1232 >> 4 is 77, "M". Three carry 18 and yield two bytes,
    // dropping 2 bits.
    if (nCount == 1)
        return false;
    if (nCount == 2)
        sBytes.push_back(char((nBits >> 4) & 0xff));
    if (nCount == 3) {
        sBytes.push_back(char((nBits >> 10) & 0xff));
        sBytes.push_back(char((nBits >> 2) & 0xff));
    }
    return true;
}

// Only the text is lowered, so the prefix has to be given in lower case.
bool startsWithNoCase(const std::string& sText, size_t nAt, const char* sPrefix)
{
    for (size_t i = 0; sPrefix[i]; ++i) {
        if (nAt + i >= sText.size() || std::tolower(static_cast<unsigned char>(sText[nAt + i])) != sPrefix[i])
            return false;
    }
    return true;
}

// The decoded bytes of a "data:image/…;base64,…" address, or false.
bool inlineImageBytes(const std::string& sSrc, std::string& sBytes)
{
    size_t nAt = 0;
    while (nAt < sSrc.size() && std::isspace(static_cast<unsigned char>(sSrc[nAt])))
        ++nAt;
    if (!startsWithNoCase(sSrc, nAt, "data:image/"))
        return false;
    const size_t nComma = sSrc.find(',', nAt);
    if (nComma == std::string::npos)
        return false;
    const std::string sMeta = sSrc.substr(nAt, nComma - nAt);
    // 7 is the length of ";base64"; the size test keeps the subtraction from wrapping below zero.
    if (sMeta.size() < 7 || !startsWithNoCase(sMeta, sMeta.size() - 7, ";base64"))
        return false;
    return fromBase64(sSrc.substr(nComma + 1), sBytes);
}

} // namespace

// Returns the new row's id, or an empty string when the insert failed.
std::string KXNoteAttachmentStore::insert(KXSqlConnection& connection, const std::string& sPageId,
                                          const std::string& sOwnerId, const std::string& sType,
                                          const std::string& sBytes)
{
    const std::string sId = KXNoteUserStore::newId();
    KXSqlStatement stmt = connection.prepare(
        "INSERT INTO attachments(id, page_id, owner_id, content_type, size, content, created_at)"
        " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    stmt.bind(1, sId).bind(2, sPageId).bind(3, sOwnerId).bind(4, sType)
        .bind(5, static_cast<int64_t>(sBytes.size())).bindBlob(6, sBytes).bind(7, KXServerText::nowMs());
    return stmt.exec() ? sId : std::string();
}

// Returns false only when an insert fails; sBody is then unchanged, and rows inserted earlier in
// the call are left to the caller's transaction. An image that is too large, does not decode or
// has no known type stays inline and is no error.
bool KXNoteAttachmentStore::keepInlineImages(KXSqlConnection& connection, const std::string& sPageId,
                                             const std::string& sOwnerId, uint64_t nMaxBytes, std::string& sBody)
{
    std::string sOut;
    size_t nDone = 0;
    size_t nTag = 0;
    while ((nTag = sBody.find('<', nTag)) != std::string::npos) {
        const size_t nEnd = sBody.find('>', nTag);
        if (nEnd == std::string::npos)
            break;
        if (!startsWithNoCase(sBody, nTag, "<img") || nTag + 4 >= nEnd
            || !std::isspace(static_cast<unsigned char>(sBody[nTag + 4]))) {
            nTag = nEnd;
            continue;
        }
        // The src attribute's quoted value inside this tag.
        size_t nValue = std::string::npos, nValueEnd = std::string::npos;
        // Starts behind the white space after "<img", so nAttr - 1 stays inside the tag. The white
        // space required before "src" keeps "data-src" out, and "srcset" is passed over because no
        // "=" follows its first three letters.
        for (size_t nAttr = nTag + 5; nAttr + 3 < nEnd; ++nAttr) {
            if (!startsWithNoCase(sBody, nAttr, "src") || !std::isspace(static_cast<unsigned char>(sBody[nAttr - 1])))
                continue;
            size_t nEq = nAttr + 3;
            while (nEq < nEnd && std::isspace(static_cast<unsigned char>(sBody[nEq])))
                ++nEq;
            if (nEq < nEnd && sBody[nEq] == '=') {
                size_t nQuote = nEq + 1;
                while (nQuote < nEnd && std::isspace(static_cast<unsigned char>(sBody[nQuote])))
                    ++nQuote;
                if (nQuote < nEnd && (sBody[nQuote] == '"' || sBody[nQuote] == '\'')) {
                    nValue = nQuote + 1;
                    nValueEnd = sBody.find(sBody[nQuote], nValue);
                }
                break;
            }
        }
        std::string sBytes;
        if (nValue != std::string::npos && nValueEnd != std::string::npos && nValueEnd < nEnd
            && inlineImageBytes(sBody.substr(nValue, nValueEnd - nValue), sBytes) && sBytes.size() <= nMaxBytes) {
            const std::string sType = imageType(sBytes);
            if (!sType.empty()) {
                const std::string sId = insert(connection, sPageId, sOwnerId, sType, sBytes);
                if (sId.empty())
                    return false;
                // Copies the text up to the value, then the link. nDone moves to the closing
                // quote, which goes out with the next copy: src="data:..." becomes
                // src="../attachments/<id>".
                sOut.append(sBody, nDone, nValue - nDone).append("../attachments/").append(sId);
                nDone = nValueEnd;
            }
        }
        nTag = nEnd;
    }
    // A replaced value cannot end at position 0, so 0 means nothing was replaced and the body
    // stays as it is.
    if (nDone == 0)
        return true;
    sOut.append(sBody, nDone, std::string::npos);
    sBody.swap(sOut);
    return true;
}

std::string KXNoteAttachmentStore::imageType(const std::string& sBytes)
{
    for (const Signature& sig : signatures) {
        if (!hasAt(sBytes, sig.offset, sig.bytes, sig.length))
            continue;
        // The WebP row is recognised by its offset, so another signature added at offset 8 would
        // also be held to "RIFF".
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
    // Checked before the session opens, so a refused image does not start a write transaction.
    if (sType.empty() || tooLarge(sBytes.size()))
        return KXNoteError::BadRequest;
    KXNoteStoreSession session(m_database, KXSqlTransaction::Write,
                               {KXNotePageStore::lockOwner(m_database, user.id, sPageId)});
    if (!session.isValid())
        return KXNoteError::Internal;
    KXNotePageStore::Page page;
    const int nCode = KXNotePageStore::loadReadable(*session, user.id, sPageId, page);
    if (nCode != KXNoteError::Ok)
        return nCode;
    if (!page.editable)
        return KXNoteError::ReadOnly;
    // The row belongs to the page's owner, even when a share recipient with edit rights uploads
    // the image.
    const std::string sId = insert(*session, page.id, page.ownerId, sType, sBytes);
    // The id is written to json only after the commit, so a client gets no link to a row that was
    // not saved.
    if (sId.empty() || !session.commit())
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
        // next() is false both for no row and for an error; failed() tells them apart.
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
        // The content was read along with the page id, before access was known, so it is cleared
        // to give a refused caller nothing.
        attachment = Attachment();
        return nCode;
    }
    return KXNoteError::Ok;
}
