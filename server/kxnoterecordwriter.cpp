#include "server/kxnoterecordwriter.h"

#include "server/kxservertext.h"

#include <limits>
#include <string_view>

namespace {

// A time's text on the stack: a listing writes two of them per row.
class TimeText
{
public:
    explicit TimeText(int64_t nMs) : m_size(KXServerText::formatTime(nMs, m_text)) {}
    std::string_view view() const { return std::string_view(m_text, m_size); }

private:
    char m_text[KXServerText::TimeChars];
    size_t m_size;
};

} // namespace

const char* const KXNoteRecordWriter::TenantId = "local";

void KXNoteRecordWriter::writeFolder(KXJsonWriter& json, const KXFolderRow& row,
                                     const std::string& sParentPathIds,
                                     const std::string& sParentPathNames)
{
    const std::string sSep = sParentPathIds.empty() ? std::string() : std::string("/");
    json.beginObject()
        .field("id", row.id)
        .field("tenant_id", TenantId)
        .field("name", row.name)
        .field("parent", row.parentId)
        .field("full_path", sParentPathIds + sSep + row.id)
        .field("full_name", sParentPathNames + sSep + row.name)
        .field("is_root", row.isRoot ? 1 : 0)
        .field("page_id", "")
        .field("created_by", row.ownerId)
        .field("owner_id", row.ownerId)
        .field("status", 0)
        .field("updated_at", TimeText(row.updatedAt).view())
        .field("created_at", TimeText(row.createdAt).view())
        .endObject();
}

namespace {

bool isBlank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// oneLinePreview into sOut, which keeps its storage: a listing makes one for every row.
// Characters between blanks go in one append.
void previewInto(std::string& sOut, std::string_view sText, size_t nChars)
{
    sOut.clear();
    size_t nCount = 0;
    bool bSpace = false;
    const size_t nSize = sText.size();
    for (size_t nAt = 0; nAt < nSize;) {
        if (isBlank(static_cast<unsigned char>(sText[nAt]))) {
            bSpace = !sOut.empty();
            ++nAt;
            continue;
        }
        if (nCount + (bSpace ? 1 : 0) >= nChars)
            break;
        if (bSpace) {
            sOut.push_back(' ');
            ++nCount;
            bSpace = false;
        }
        // The first byte starts a character whatever it is; after it, every byte but a
        // UTF-8 continuation byte starts the next one.
        const size_t nRun = nAt++;
        ++nCount;
        for (; nAt < nSize && !isBlank(static_cast<unsigned char>(sText[nAt])); ++nAt) {
            if ((static_cast<unsigned char>(sText[nAt]) & 0xc0) == 0x80)
                continue;
            if (nCount >= nChars)
                break;
            ++nCount;
        }
        sOut.append(sText.data() + nRun, nAt - nRun);
    }
}

} // namespace

std::string KXNoteRecordWriter::oneLinePreview(const std::string& sText, size_t nChars)
{
    std::string sOut;
    previewInto(sOut, sText, nChars);
    return sOut;
}

namespace {

// The note's fields with sTitle as its title, the object left open.
void writeNoteFields(KXJsonWriter& json, const KXNoteRow& row, const std::string& sTitle)
{
    json.beginObject()
        .field("id", row.id)
        .field("tenant_id", KXNoteRecordWriter::TenantId)
        .field("folder_id", row.folderId)
        .field("page_id", row.pageId)
        .field("title", sTitle)
        .field("owner_id", row.ownerId)
        .field("created_by", row.ownerId)
        .field("status", 0)
        .field("updated_at", TimeText(row.updatedAt).view())
        .field("created_at", TimeText(row.createdAt).view());
}

} // namespace

void KXNoteRecordWriter::writeSearchHit(KXJsonWriter& json, const KXNoteRow& row, const std::string& sTitle,
                                        const std::string& sPath, const std::string& sSnippet)
{
    writeNoteFields(json, row, sTitle);
    json.field("document_id", row.id).field("path", sPath).field("snippet", sSnippet);
    json.key("page").beginObject().field("id", row.pageId).field("title", row.title).endObject();
    json.endObject();
}

void KXNoteRecordWriter::writeNote(KXJsonWriter& json, const KXNoteRow& row,
                                   const std::string* pHighlightedTitle, bool bPreview)
{
    // The same text writeNoteFields and the writer's fields make, in few appends: a
    // folder listing writes a thousand of these.
    std::string& out = json.valueText();
    const auto text = [&out](std::string_view sValue) { KXJsonWriter::appendEscaped(out, sValue); };
    out.append("{\"id\":\"");
    text(row.id);
    out.append("\",\"tenant_id\":\"");
    text(TenantId);
    out.append("\",\"folder_id\":\"");
    text(row.folderId);
    out.append("\",\"page_id\":\"");
    text(row.pageId);
    out.append("\",\"title\":\"");
    text(pHighlightedTitle ? *pHighlightedTitle : row.title);
    out.append("\",\"owner_id\":\"");
    text(row.ownerId);
    out.append("\",\"created_by\":\"");
    text(row.ownerId);
    out.append("\",\"status\":0,\"updated_at\":\"");
    // Times are digits and punctuation: nothing to escape.
    out.append(TimeText(row.updatedAt).view());
    out.append("\",\"created_at\":\"");
    out.append(TimeText(row.createdAt).view());
    if (pHighlightedTitle) {
        out.append("\",\"document_id\":\"");
        text(row.id);
    }
    if (bPreview) {
        out.append("\",\"preview\":\"");
        thread_local std::string sPreview;
        previewInto(sPreview, row.preview, PreviewChars);
        text(sPreview);
    }
    out.append("\",\"page\":{\"id\":\"");
    text(row.pageId);
    out.append("\",\"title\":\"");
    text(row.title);
    out.append("\"}}");
}

void KXNoteRecordWriter::writeShare(KXJsonWriter& json, const KXShareRow& row)
{
    json.beginObject()
        .field("id", row.id)
        .field("share_by", row.ownerId)
        .field("document_id", row.documentId)
        .field("page_id", row.pageId)
        // The sharer's folder stays the sharer's business.
        .field("folder_id", "")
        .field("title", row.title)
        .field("permission_type", row.permission)
        .field("created_at", TimeText(row.createdAt).view())
        .field("read_amount", row.readAmount);
    json.key("share").beginObject().field("id", row.ownerId).field("name", row.ownerName).endObject();
    json.key("page").beginObject().field("id", row.pageId).field("title", row.title).endObject();
    json.endObject();
}

void KXNoteRecordWriter::writeTrash(KXJsonWriter& json, const KXTrashRow& row)
{
    json.beginObject()
        .field("id", row.id)
        .field("tenant_id", TenantId)
        .field("business", "note")
        .field("origin_id", row.originId)
        .field("title", row.title)
        .field("origin_type", row.originType)
        .field("path_ids", row.pathIds)
        .field("path_names", row.pathNames)
        .field("deleted_by", row.deletedBy)
        .field("status", 0)
        .field("created_at", TimeText(row.createdAt).view())
        .field("updated_at", TimeText(row.updatedAt).view())
        .field("deleted_user", row.deletedUser)
        .endObject();
}

void KXNoteRecordWriter::writeUser(KXJsonWriter& json, const KXNoteUser& user)
{
    json.field("id", user.id)
        .field("name", user.name)
        .field("avatar_url", user.avatarUrl)
        .field("app_folder_id", user.rootFolderId)
        .field("org_name", user.orgName)
        .field("username", user.account);
}

KXSqlStatement KXNoteRecordWriter::prepareWindow(KXSqlConnection& connection, const char* sWhole, const char* sWindow,
                                                 const std::string& sKey, int64_t nLimit, int64_t nOffset)
{
    const bool bAll = nLimit < 0 && nOffset == 0;
    KXSqlStatement stmt = connection.prepare(bAll ? sWhole : sWindow);
    stmt.bind(1, sKey);
    if (!bAll) {
        // A negative LIMIT is SQLite's own "all"; the largest number says it on every engine.
        stmt.bind(2, nLimit < 0 ? std::numeric_limits<int64_t>::max() : nLimit);
        stmt.bind(3, nOffset);
    }
    return stmt;
}
