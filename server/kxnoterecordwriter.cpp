/*
 * Turns database rows into the JSON records clients receive: folders, notes, search hits, shares,
 * trash entries and users. Most go through the writer's fields one by one, with times formatted on
 * the stack. Plain note records take a faster path: NotePieces lists the record's parts once, a
 * first pass measures them and checks for characters to escape, and a second either copies them
 * into room of exactly that size or appends them escaped. Previews are squeezed to one line on the
 * way.
 */
#include "server/kxnoterecordwriter.h"

#include "server/kxservertext.h"

#include <cstring>
#include <string_view>

namespace {

// A time's text on the stack: a listing writes two of them per row.
class TimeText
{
public:
    explicit TimeText(int64_t nMs) : m_size(KXServerText::formatTime(nMs, m_text)) {}
    // The view points into this object. A temporary in a field() chain lives until the whole
    // statement ends, which is long enough; a view kept longer needs a named TimeText.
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
    // Parent path "a/b" and id "c" give "a/b/c"; a root folder's empty path gives just "c". The
    // ids decide the separator for the names too, so both parent paths must be empty together.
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

// ASCII blanks only, so no byte of a multi-byte UTF-8 character matches and a run is not cut
// inside one.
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
            // A blank is only remembered here and written once another character follows, so
            // leading and trailing blanks vanish.
            bSpace = !sOut.empty();
            ++nAt;
            continue;
        }
        // A pending blank must fit together with the character after it. For "ab c" and nChars 3,
        // nCount is 2 and 2 + 1 reaches the limit, so the result is "ab" with no blank at its end;
        // nChars 4 gives "ab c".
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
            // Tested after the continuation check, so the last character keeps all its bytes: with
            // nChars 1, the bytes C3 A9 61 stop at 61 and both bytes before it are appended.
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
    // Keys and their order must match NotePieces::put up to created_at, or search hits and listed
    // notes would differ in form.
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

namespace {

// A note record's text as pieces: the record's own punctuation and keys (lit), the
// row's strings (str) and times (raw, digits and punctuation only). Sinks measure the
// pieces, copy them, or append them escaped.
struct NotePieces {
    const KXNoteRow& row;
    const std::string& title;
    bool hit;
    // Null leaves the key out altogether, while an empty string still writes "preview" with an
    // empty value.
    const std::string* preview;
    std::string_view updated;
    std::string_view created;

    // All sinks walk this one sequence, so the length measured and the bytes copied cannot drift
    // apart when a field is added.
    template <typename Sink>
    void put(Sink& sink) const
    {
        // A literal after a value begins with the quote that closes it. The optional parts below
        // follow the same pattern, so any of them can be left out without breaking the text.
        sink.lit("{\"id\":\"");
        sink.str(row.id);
        sink.lit("\",\"tenant_id\":\"");
        sink.str(KXNoteRecordWriter::TenantId);
        sink.lit("\",\"folder_id\":\"");
        sink.str(row.folderId);
        sink.lit("\",\"page_id\":\"");
        sink.str(row.pageId);
        sink.lit("\",\"title\":\"");
        sink.str(title);
        sink.lit("\",\"owner_id\":\"");
        sink.str(row.ownerId);
        sink.lit("\",\"created_by\":\"");
        sink.str(row.ownerId);
        sink.lit("\",\"status\":0,\"updated_at\":\"");
        sink.raw(updated);
        sink.lit("\",\"created_at\":\"");
        sink.raw(created);
        if (hit) {
            sink.lit("\",\"document_id\":\"");
            sink.str(row.id);
        }
        if (preview) {
            sink.lit("\",\"preview\":\"");
            sink.str(*preview);
        }
        sink.lit("\",\"page\":{\"id\":\"");
        sink.str(row.pageId);
        sink.lit("\",\"title\":\"");
        sink.str(row.title);
        sink.lit("\"}}");
    }
};

// The length of the pieces, and whether every string goes as it is.
struct MeasureSink {
    size_t size = 0;
    bool plain = true;
    // N counts the literal's terminating zero, which is not part of the record.
    template <size_t N>
    void lit(const char (&)[N]) { size += N - 1; }
    void str(std::string_view sValue)
    {
        size += sValue.size();
        // Once one string needs escaping, the later ones are no longer scanned. size then falls
        // short of the escaped text, so it may be used only while plain is true.
        plain = plain && KXJsonWriter::isPlain(sValue);
    }
    void raw(std::string_view sValue) { size += sValue.size(); }
};

// Copies the pieces into room made for them.
struct CopySink {
    // The next byte to write. Nothing here checks bounds: the room must have been sized by a
    // MeasureSink run over the same pieces.
    char* at;
    template <size_t N>
    void lit(const char (&sText)[N])
    {
        std::memcpy(at, sText, N - 1);
        at += N - 1;
    }
    void str(std::string_view sValue) { raw(sValue); }
    void raw(std::string_view sValue)
    {
        std::memcpy(at, sValue.data(), sValue.size());
        at += sValue.size();
    }
};

struct EscapeSink {
    std::string& out;
    template <size_t N>
    void lit(const char (&sText)[N]) { out.append(sText, N - 1); }
    void str(std::string_view sValue) { KXJsonWriter::appendEscaped(out, sValue); }
    void raw(std::string_view sValue) { out.append(sValue); }
};

} // namespace

void KXNoteRecordWriter::writeNote(KXJsonWriter& json, const KXNoteRow& row,
                                   const std::string* pHighlightedTitle, bool bPreview)
{
    // The same text writeNoteFields and the writer's fields make: a folder listing
    // writes a thousand of these, most with nothing to escape, which then go in one
    // copy of known length.
    thread_local std::string sPreview;
    // Without bPreview the buffer may still hold an earlier row's text, which is why the pieces
    // then get a null pointer instead of it.
    if (bPreview)
        previewInto(sPreview, row.preview, PreviewChars);
    // Named locals, because the pieces keep views into them through both passes.
    const TimeText updated(row.updatedAt), created(row.createdAt);
    const NotePieces pieces{row, pHighlightedTitle ? *pHighlightedTitle : row.title, pHighlightedTitle != nullptr,
                            bPreview ? &sPreview : nullptr, updated.view(), created.view()};
    std::string& out = json.valueText();
    MeasureSink measure;
    pieces.put(measure);
    if (!measure.plain) {
        EscapeSink escape{out};
        pieces.put(escape);
        return;
    }
    const size_t nAt = out.size();
    out.resize(nAt + measure.size);
    // The address is taken after resize, which may move the string's storage; nAt, an offset,
    // stays valid across it.
    CopySink copy{&out[nAt]};
    pieces.put(copy);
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
    // The nested "share" object describes the sharer, not the share: its id is the owner's, while
    // the share's own id is at the top.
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

// Writes fields only: the caller must have an object open and closes it, and so can add keys of
// its own around these.
void KXNoteRecordWriter::writeUser(KXJsonWriter& json, const KXNoteUser& user)
{
    json.field("id", user.id)
        .field("name", user.name)
        .field("avatar_url", user.avatarUrl)
        .field("app_folder_id", user.rootFolderId)
        .field("org_name", user.orgName)
        .field("username", user.account);
}
