#include "server/kxnoteversionstore.h"

#include "server/kxjsonwriter.h"
#include "server/kxnoteerror.h"
#include "server/kxnotepagestore.h"
#include "server/kxnotestoresession.h"
#include "server/kxservertext.h"

namespace {

// Columns of a version as listed; ?1 is the page.
#define KX_VERSION_SELECT \
    "SELECT v.number, v.author_id, COALESCE(u.name, ''), v.created_at, v.size, v.summary" \
    " FROM page_versions v LEFT JOIN users u ON u.id = v.author_id WHERE v.page_id = ?1 "

void writeAuthorAndTime(KXJsonWriter& json, const KXSqlStatement& stmt)
{
    json.key("author")
        .beginObject()
        .field("id", stmt.text(1))
        .field("name", stmt.text(2))
        .endObject()
        .field("created_at", KXServerText::formatTime(stmt.integer(3)))
        .field("size", stmt.integer(4));
}

} // namespace

int KXNoteVersionStore::list(const KXNoteUser& user, const std::string& sPageId, int64_t nStart, int64_t nLength,
                             KXJsonWriter& json)
{
    KXNoteStoreSession session(m_database, KXSqlTransaction::Read);
    if (!session.isValid())
        return KXNoteError::Internal;
    KXNotePageStore::Page page;
    if (const int nCode = KXNotePageStore::loadReadable(*session, user.id, sPageId, page, false))
        return nCode;
    int64_t nTotal = 0;
    if (!session.count("SELECT COUNT(*) FROM page_versions WHERE page_id = ?1", page.id, nTotal))
        return KXNoteError::Internal;
    KXSqlStatement stmt = session->prepare(KX_VERSION_SELECT "ORDER BY v.number DESC LIMIT ?2 OFFSET ?3");
    stmt.bind(1, page.id).bind(2, nLength).bind(3, nStart);
    json.beginObject().key("versions").beginArray();
    while (stmt.next()) {
        json.beginObject().field("number", stmt.integer(0));
        writeAuthorAndTime(json, stmt);
        json.field("summary", stmt.text(5)).endObject();
    }
    if (stmt.failed())
        return KXNoteError::Internal;
    json.endArray().field("total", nTotal).endObject();
    return KXNoteError::Ok;
}

int KXNoteVersionStore::open(const KXNoteUser& user, const std::string& sPageId, int64_t nNumber, KXJsonWriter& json)
{
    KXNoteStoreSession session(m_database, KXSqlTransaction::Read);
    if (!session.isValid())
        return KXNoteError::Internal;
    KXNotePageStore::Page page;
    if (const int nCode = KXNotePageStore::loadReadable(*session, user.id, sPageId, page, false))
        return nCode;
    std::string sTitle, sBody;
    bool bBroken = false;
    if (!KXNotePageHistory::readVersion(*session, page.id, nNumber, sTitle, sBody, bBroken, &m_wholeTexts))
        return bBroken ? KXNoteError::Internal : KXNoteError::NotFound;
    KXSqlStatement stmt = session->prepare(KX_VERSION_SELECT "AND v.number = ?2");
    stmt.bind(1, page.id).bind(2, nNumber);
    if (!stmt.next())
        return KXNoteError::Internal;
    json.beginObject().field("number", nNumber).field("title", sTitle).field("body", sBody);
    writeAuthorAndTime(json, stmt);
    json.endObject();
    return KXNoteError::Ok;
}

int KXNoteVersionStore::restore(const KXNoteUser& user, const std::string& sPageId, int64_t nNumber,
                                KXJsonWriter& json)
{
    KXNoteStoreSession session(m_database, KXSqlTransaction::Write,
                               {KXNotePageStore::lockOwner(m_database, user.id, sPageId)});
    if (!session.isValid())
        return KXNoteError::Internal;
    KXNotePageStore::Page page;
    if (const int nCode = KXNotePageStore::loadReadable(*session, user.id, sPageId, page))
        return nCode;
    if (!page.editable)
        return KXNoteError::ReadOnly;
    std::string sTitle, sBody;
    bool bBroken = false;
    if (!KXNotePageHistory::readVersion(*session, page.id, nNumber, sTitle, sBody, bBroken, &m_wholeTexts))
        return bBroken ? KXNoteError::Internal : KXNoteError::NotFound;
    // A restore is a save of the restorer's that keeps the text it replaces in any case.
    if (!KXNotePageStore::replaceText(*session, page, user.id, sTitle, sBody, m_rules, true) || !session.commit())
        return KXNoteError::Internal;
    KXNotePageStore::writePage(json, page);
    return KXNoteError::Ok;
}

int KXNoteVersionStore::retention(const KXNoteUser& user, const std::string& sPageId, KXJsonWriter& json)
{
    KXNoteStoreSession session(m_database, KXSqlTransaction::Read);
    if (!session.isValid())
        return KXNoteError::Internal;
    KXNotePageStore::Page page;
    if (KXNotePageStore::loadReadable(*session, user.id, sPageId, page, false) != KXNoteError::Ok
        || page.ownerId != user.id)
        return KXNoteError::NotFound;
    int64_t nCount = 0, nDays = 0;
    if (!KXNotePageHistory::retention(*session, page.id, m_rules, nCount, nDays))
        return KXNoteError::Internal;
    json.beginObject().field("count", nCount).field("days", nDays).endObject();
    return KXNoteError::Ok;
}

int KXNoteVersionStore::setRetention(const KXNoteUser& user, const std::string& sPageId, int64_t nCount,
                                     int64_t nDays, KXJsonWriter& json)
{
    if (nCount < 1 || nCount > KXNotePageHistory::MaxKeepCount || nDays < 0 || nDays > KXNotePageHistory::MaxKeepDays)
        return KXNoteError::BadRequest;
    KXNoteStoreSession session(m_database, KXSqlTransaction::Write, {user.id});
    if (!session.isValid())
        return KXNoteError::Internal;
    KXNotePageStore::Page page;
    if (KXNotePageStore::loadReadable(*session, user.id, sPageId, page, false) != KXNoteError::Ok
        || page.ownerId != user.id)
        return KXNoteError::NotFound;
    if (!KXNotePageHistory::setRetention(*session, page.id, nCount, nDays, KXServerText::nowMs(), m_rules)
        || !session.commit())
        return KXNoteError::Internal;
    json.beginObject().field("count", nCount).field("days", nDays).endObject();
    return KXNoteError::Ok;
}
