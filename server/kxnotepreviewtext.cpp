#include "server/kxnotepreviewtext.h"

#include "server/kxhtmlsanitizer.h"
#include "server/kxnotepagestore.h"
#include "server/kxservertext.h"
#include "server/kxsqlconnection.h"
#include "server/kxsqlstatement.h"
#include "server/kxsqltransaction.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace {

// Pages read at a time while previews are written again: their bodies are not kept, only
// the previews that changed.
const int64_t refreshBatch = 64;

bool readFormat(KXSqlConnection& connection, std::string& sFormat)
{
    KXSqlStatement stmt = connection.prepare("SELECT value FROM meta WHERE key = 'preview_format'");
    if (stmt.next())
        sFormat = stmt.text(0);
    return !stmt.failed();
}

struct Changed {
    int64_t key = 0;
    int64_t version = 0;
    std::string preview;
};

// The next batch of pages after nAfter, by key: the previews that differ from the kept
// ones. nAfter moves to the last key read; false when a statement failed.
bool changedPreviews(KXSqlConnection& connection, int64_t& nAfter, bool& bMore, std::vector<Changed>& changed)
{
    changed.clear();
    KXSqlStatement stmt = connection.prepare(
        "SELECT key, version, body, preview_text FROM pages WHERE key > ?1 ORDER BY key LIMIT ?2");
    stmt.bind(1, nAfter).bind(2, refreshBatch);
    int64_t nRead = 0;
    std::string sBody;
    std::string sKept;
    while (stmt.next()) {
        ++nRead;
        Changed page;
        stmt.columns(page.key, page.version, sBody, sKept);
        nAfter = page.key;
        page.preview = KXNotePreviewText::of(sBody);
        if (page.preview != sKept)
            changed.push_back(std::move(page));
    }
    bMore = nRead == refreshBatch;
    return !stmt.failed();
}

} // namespace

std::string KXNotePreviewText::of(const std::string& sBody)
{
    return KXNotePageStore::previewOf(KXHtmlSanitizer::previewText(sBody));
}

std::string KXNotePreviewText::format()
{
    // The preview of a sample body, digested: any change to how previews are made gives
    // another format, and the kept ones are written again at the next start.
    static const std::string sFormat =
        KXServerText::digest(of("<h1>A &amp; b</h1><p><img src=\"../attachments/a1\" alt=\"x\"> c\n\td</p>"
                                "<ul><li>e</li></ul><p><IMG src=\"attachments/a2\"/> <b>f</b>g</p>"));
    return sFormat;
}

bool KXNotePreviewText::refresh(KXSqlConnection& connection, std::string& sError)
{
    std::string sFormat;
    {
        KXSqlTransaction reader(connection, KXSqlTransaction::Read);
        if (!readFormat(connection, sFormat)) {
            sError = connection.lastError();
            return false;
        }
    }
    if (sFormat == format())
        return true;
    KXSqlTransaction writer(connection, KXSqlTransaction::Write);
    bool bOk = writer.isActive();
    std::vector<Changed> changed;
    int64_t nAfter = 0;
    bool bMore = true;
    while (bOk && bMore) {
        bOk = changedPreviews(connection, nAfter, bMore, changed);
        for (size_t i = 0; bOk && i < changed.size(); ++i) {
            // A page another instance saved since it was read keeps the preview of its save.
            KXSqlStatement update = connection.prepare(
                "UPDATE pages SET preview_text = ?2 WHERE key = ?1 AND version = ?3");
            update.bind(1, changed[i].key).bind(2, changed[i].preview).bind(3, changed[i].version);
            bOk = update.exec();
        }
    }
    if (bOk) {
        KXSqlStatement stored = connection.prepare(
            "INSERT INTO meta(key, value) VALUES('preview_format', ?1)"
            " ON CONFLICT(key) DO UPDATE SET value = excluded.value");
        stored.bind(1, format());
        bOk = stored.exec();
    }
    bOk = bOk && writer.commit();
    if (!bOk)
        sError = "cannot write the notes' previews again: " + connection.lastError();
    return bOk;
}
