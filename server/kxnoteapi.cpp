/*
 * Turns the note service's HTTP routes into calls of the folder, document, share, trash and
 * version stores. A handler checks its fields, calls one store with the signed-in user and the ids
 * from the path, and turns the returned code into the reply; where there is data, the store writes
 * it into a JSON writer that already holds the start of a success envelope. Some of the listings
 * pass through a cache shared by all users, whose entries are tied to the database's change
 * counter. registerRoutes() installs handlers that keep a pointer to this object, so it must
 * outlive the router's use of them.
 */
#include "server/kxnoteapi.h"

#include "server/kxnoteservicedb.h"
#include "server/kxnoteerror.h"
#include "server/kxserverrouter.h"

#include <httplib.h>

#include <algorithm>

namespace {

using Route = KXServerRouter;

// "start" and "length" of a paged list; defaults 0 and 20, length capped at nMax.
bool readPaging(const KXServerRequest& request, int64_t& nStart, int64_t& nLength,
                int64_t nMax = KXNoteApi::MaxPageLength)
{
    // Defaults come first, so a missing field keeps its value while a malformed one fails the
    // request.
    nStart = 0;
    nLength = KXNoteApi::DefaultPageLength;
    if (request.hasParam("start") && !KXServerText::toInt64(request.param("start"), nStart))
        return false;
    if (request.hasParam("length") && !KXServerText::toInt64(request.param("length"), nLength))
        return false;
    if (nStart < 0 || nLength <= 0)
        return false;
    // Too long a page is shortened, not refused: with nMax 100, length=500 reads as 100, but
    // length=0 or start=-1 fails above.
    if (nLength > nMax)
        nLength = nMax;
    return true;
}

// Optional "start" and "length" of a folder listing: a window over its folders, then
// its notes; without them the whole folder. A "cursor" (the "next" of an earlier
// window) starts the window after its place instead of at start.
bool readWindow(const KXServerRequest& request, KXNoteFolderStore::Window& window)
{
    const bool bCursor = request.hasParam("cursor");
    // With none of the three fields the window stays as the caller built it, which stands for the
    // whole folder.
    if (!request.hasParam("start") && !request.hasParam("length") && !bCursor)
        return true;
    int64_t nStart = 0, nLength = 0;
    // start and length are checked even when a cursor is given, so a bad start fails the request
    // there too. A cursor alone gets a window of the default length.
    if (!readPaging(request, nStart, nLength)
        || (bCursor && !KXNoteListPosition::fromCursor(request.param("cursor"), window.after)))
        return false;
    window.start = nStart;
    window.length = nLength;
    return true;
}

// A paged list: reads the paging fields and lets the store write the data.
template <typename Fn>
void pagedList(const KXServerRequest& request, KXServerReply& reply, Fn list,
               int64_t nMax = KXNoteApi::MaxPageLength)
{
    // list is called as list(start, length, writer) and returns a KXNoteError code. It runs only
    // with checked paging: start at least 0, length from 1 to nMax.
    int64_t nStart = 0, nLength = 0;
    if (!readPaging(request, nStart, nLength, nMax)) {
        reply.fail(KXNoteError::BadRequest);
        return;
    }
    KXJsonWriter json = KXServerReply::successWriter();
    reply.finish(list(nStart, nLength, json), json);
}

// A folder write refused for its depth goes out as 40009 with a message naming the limit.
bool answeredDepth(KXServerReply& reply, int nCode, const KXNoteFolderStore& folders)
{
    // True means the reply is complete and the caller must not answer again; false leaves the
    // reply untouched for the usual path. The message comes from the store because the limit is
    // set at run time.
    if (nCode != KXNoteFolderStore::TooDeep)
        return false;
    reply.status = 200;
    reply.body = KXServerReply::failedEnvelope(KXNoteError::NameClash, folders.depthMessage().c_str());
    return true;
}

// For store calls that return a code and no data; those with data go through reply.finish() and a
// writer.
void answer(KXServerReply& reply, int nCode)
{
    if (nCode == KXNoteError::Ok)
        reply.succeed();
    else
        reply.fail(nCode);
}

// "permission=read|edit"; a missing field reads as sDefault (null: required).
bool readPermission(const KXServerRequest& request, const char* sDefault, int& nPermission)
{
    // Must come before the string below is built, since a std::string made from a null pointer is
    // undefined.
    if (!request.hasParam("permission") && !sDefault)
        return false;
    const std::string sPermission = request.hasParam("permission") ? request.param("permission") : sDefault;
    // An empty "permission=" counts as present, so it is refused here and does not fall back to
    // the default. nPermission keeps its value on failure.
    if (sPermission != "read" && sPermission != "edit")
        return false;
    nPermission = sPermission == "edit" ? KXShareEdit : KXShareRead;
    return true;
}

// Longest search text the service takes (bytes of UTF-8).
const size_t kMaxSearchBytes = 1024;

// Bin entries and versions are numbered from 1.
bool readNumber(const std::string& sText, int64_t& nId)
{
    // "0", "-3" and "abc" all give false. nId may have been changed even then, so callers use it
    // only after true.
    return KXServerText::toInt64(sText, nId) && nId > 0;
}

} // namespace

KXNoteApi::KXNoteApi(KXNoteServiceDb& database, size_t nCacheBytes, int nMaxFolderDepth,
                     const KXNotePageHistory::Rules& versionRules)
    : m_folders(database), m_documents(database), m_shares(database), m_trash(database),
      m_versions(database, versionRules), m_database(database), m_cache(nCacheBytes)
{
    m_folders.setMaxDepth(nMaxFolderDepth);
}

// Puts every request parameter into the cache key. That suits handlers whose fields are not
// listed, but a parameter the handler ignores still makes an entry of its own.
KXServerRouter::Handler KXNoteApi::cached(KXServerRouter::Handler handler)
{
    return cachedBy({}, true, std::move(handler));
}

// Puts only the named fields into the key, so the list must hold every parameter the handler
// reads; a forgotten one would let an answer for one value be served for another. The names are
// copied because the initializer list's array ends with the call, while the handler lives on.
KXServerRouter::Handler KXNoteApi::cached(std::initializer_list<const char*> fields, KXServerRouter::Handler handler)
{
    return cachedBy(std::vector<std::string>(fields.begin(), fields.end()), false, std::move(handler));
}

// Wraps a handler in a lookup and a store. The names and the handler are captured by copy, this by
// pointer.
KXServerRouter::Handler KXNoteApi::cachedBy(std::vector<std::string> names, bool bAllFields,
                                            KXServerRouter::Handler handler)
{
    return [this, names, bAllFields, handler](KXServerRequest& rq, KXServerReply& reply) {
        // Without a cache nothing is looked up (nor, on PostgreSQL, the change counter read).
        if (m_cache.maxBytes() == 0) {
            handler(rq, reply);
            return;
        }
        // The caller is part of the key: one user's answer never reaches another.
        std::string sKey = rq.user.id + '\n' + rq.http.target.substr(0, rq.http.target.find('?'));
        // Example: user u1 asking for /documents?folder=f1&x=9 with "folder" named gives the lines
        // u1, /documents and folder=f1; x is left out, so it cannot split the entry.
        for (const auto& param : rq.params) {
            if (bAllFields || std::find(names.begin(), names.end(), param.first) != names.end())
                sKey += '\n' + param.first + '=' + param.second;
        }
        // Read before the handler runs. If a write lands while the answer is being built, the
        // answer is stored under the older number and a later lookup with the new one does not
        // take it for current.
        const uint64_t nGeneration = m_database.generation();
        // Only the body is put back from an entry; the rest of the reply stays as it came in.
        if (auto body = m_cache.find(sKey, nGeneration)) {
            reply.body = *body;
            return;
        }
        handler(rq, reply);
        static const std::string sSuccess = "{\"status\":\"SUCCESS\"";
        // Status 200 alone is not enough, because refusals can also leave as 200 with a failed
        // envelope, as in answeredDepth(); the prefix tells them apart. A streamed answer is
        // skipped because its body has already left in parts.
        if (!reply.streamed && reply.status == 200 && reply.body.compare(0, sSuccess.size(), sSuccess) == 0)
            m_cache.store(sKey, nGeneration, reply.body);
    };
}

void KXNoteApi::registerRoutes(KXServerRouter& router)
{
    addFolderRoutes(router);
    addDocumentRoutes(router);
    addShareRoutes(router);
    addTrashRoutes(router);
    addVersionRoutes(router);
}

void KXNoteApi::addFolderRoutes(KXServerRouter& router)
{
    router.add("POST", "folders", Route::Token, Route::FormBody, [this](KXServerRequest& rq, KXServerReply& reply) {
        // Only a missing name is refused here; an empty one goes on to the store.
        if (!rq.hasParam("name")) {
            reply.fail(KXNoteError::BadName);
            return;
        }
        KXJsonWriter json = KXServerReply::successWriter();
        const int nCode = m_folders.createFolder(rq.user, rq.param("name"), rq.param("parent"), json);
        // The depth refusal is tried first because its message carries the limit, which a plain
        // code cannot.
        if (!answeredDepth(reply, nCode, m_folders))
            reply.finish(nCode, json);
    });
    router.add("PUT", "folders/*/rename", Route::Token, Route::FormBody, [this](KXServerRequest& rq, KXServerReply& reply) {
        answer(reply, m_folders.renameFolder(rq.user, rq.ids[0], rq.param("name")));
    });
    router.add("PUT", "folders/*/moveTo", Route::Token, Route::FormBody, [this](KXServerRequest& rq, KXServerReply& reply) {
        // Moving a folder takes its subfolders along and can pass the depth limit just as creating
        // one can, hence the same check. Renaming cannot, so it answers directly.
        const int nCode = m_folders.moveFolder(rq.user, rq.ids[0], rq.param("folderId"));
        if (!answeredDepth(reply, nCode, m_folders))
            answer(reply, nCode);
    });
    router.add("DELETE", "folders/*", Route::Token, Route::NoBody, [this](KXServerRequest& rq, KXServerReply& reply) {
        answer(reply, m_folders.deleteFolder(rq.user, rq.ids[0]));
    });
    // The empty list means no parameter enters the key: the folder id is already in the path and
    // the handler reads nothing else.
    router.add("GET", "folders/*/children", Route::Token, Route::NoBody, cached({}, [this](KXServerRequest& rq, KXServerReply& reply) {
        KXJsonWriter json = KXServerReply::successWriter();
        reply.finish(m_folders.children(rq.user, rq.ids[0], json), json);
    }));
    // No field list here, so all parameters enter the key, start and length among them.
    router.add("GET", "folders/*/tree", Route::Token, Route::NoBody, cached([this](KXServerRequest& rq, KXServerReply& reply) {
        // Folder records are small (a page ends early once its paths make it large), and
        // every page costs a walk of the tree's ids.
        pagedList(rq, reply, [&](int64_t nStart, int64_t nLength, KXJsonWriter& json) {
            return m_folders.tree(rq.user, rq.ids[0], nStart, nLength, json);
        }, KXNoteApi::MaxTreePageLength);
    }));
}

void KXNoteApi::addDocumentRoutes(KXServerRouter& router)
{
    router.add("POST", "documents", Route::Token, Route::FormBody, [this](KXServerRequest& rq, KXServerReply& reply) {
        KXJsonWriter json = KXServerReply::successWriter();
        reply.finish(m_documents.createNote(rq.user, rq.param("folder_id"), rq.param("title"), json), json);
    });
    // These four are what the handler reads: folder itself, the other three through readWindow().
    // A new parameter read below must be added here as well.
    router.add("GET", "documents", Route::Token, Route::NoBody, cached({"folder", "start", "length", "cursor"},
                                                                       [this](KXServerRequest& rq, KXServerReply& reply) {
        KXNoteFolderStore::Window window;
        if (!readWindow(rq, window)) {
            reply.fail(KXNoteError::BadRequest);
            return;
        }
        // The answer is written into one string, which copies itself each time it
        // doubles: a worker reserves what its last listing took (at most what an answer
        // holds before it leaves in parts), so a folder listed again is written once.
        thread_local size_t nLastListing = 0;
        KXJsonWriter json = KXServerReply::successWriter();
        // Adds an eighth for growth: after a listing of 58000 bytes the sum is 65250, raised to
        // the floor of 65536. std::clamp needs its upper bound to be no less than the floor, so
        // the two stream constants must add up to at least 64 KiB.
        json.reserve(std::clamp<size_t>(nLastListing + nLastListing / 8, 64 * 1024,
                                        KXServerReply::StreamAfterBytes + KXServerReply::StreamPartBytes));
        // Has to come before listFolder(), which fills the writer; attached later, the listing
        // would already be in memory as a whole.
        reply.streamInto(json);
        reply.finish(m_folders.listFolder(rq.user, rq.param("folder"), json, window), json);
        // Taken after finish(), when the body is complete. A streamed answer has no whole body to
        // measure, so the streaming threshold stands in for its size.
        nLastListing = reply.streamed ? KXServerReply::StreamAfterBytes : reply.body.size();
    }));
    // The only route of this class whose answer may leave in parts.
    router.markStreamed("GET", "documents");
    router.add("PUT", "documents/*/moveTo", Route::Token, Route::FormBody, [this](KXServerRequest& rq, KXServerReply& reply) {
        answer(reply, m_documents.moveNote(rq.user, rq.ids[0], rq.param("folderId")));
    });
    // Both ids come from the form body, so the path has no wildcard and rq.ids is not used.
    router.add("POST", "documents/copy-to", Route::Token, Route::FormBody, [this](KXServerRequest& rq, KXServerReply& reply) {
        KXJsonWriter json = KXServerReply::successWriter();
        reply.finish(m_documents.copyTo(rq.user, rq.param("pageId"), rq.param("folderId"), json), json);
    });
    router.add("DELETE", "documents/*", Route::Token, Route::NoBody, [this](KXServerRequest& rq, KXServerReply& reply) {
        answer(reply, m_documents.deleteNote(rq.user, rq.ids[0]));
    });
    router.add("POST", "search/document", Route::Token, Route::FormBody, [this](KXServerRequest& rq, KXServerReply& reply) {
        const std::string sText = rq.param("search");
        // Counts bytes, not letters: 600 Cyrillic letters take 1200 bytes and are refused, while
        // exactly 1024 bytes pass. The check comes before paging and before the store is asked.
        if (sText.size() > kMaxSearchBytes) {
            reply.fail(KXNoteError::BadRequest);
            return;
        }
        pagedList(rq, reply, [&](int64_t nStart, int64_t nLength, KXJsonWriter& json) {
            return m_documents.search(rq.user, sText, nStart, nLength, json);
        });
    });
}

void KXNoteApi::addShareRoutes(KXServerRouter& router)
{
    // start and length are all that pagedList() reads, and the list depends on the caller, who is
    // in every key.
    router.add("GET", "pages/shares", Route::Token, Route::NoBody, cached({"start", "length"}, [this](KXServerRequest& rq, KXServerReply& reply) {
        pagedList(rq, reply, [&](int64_t nStart, int64_t nLength, KXJsonWriter& json) {
            return m_shares.listSharedToMe(rq.user, nStart, nLength, json);
        });
    }));
    router.add("GET", "pages/shares/status", Route::Token, Route::NoBody, [this](KXServerRequest& rq, KXServerReply& reply) {
        const std::string sMode = rq.param("mode");
        int64_t nSince = 0;
        const bool bModeOk = sMode.empty() || sMode == "1" || sMode == "2";
        // The timestamp matters only in mode 2: mode=1&timestamp=abc passes with nSince 0,
        // mode=2&timestamp=abc is refused, and mode 2 without a timestamp also goes on with 0.
        const bool bSinceOk = sMode != "2" || !rq.hasParam("timestamp")
                              || KXServerText::toInt64(rq.param("timestamp"), nSince);
        if (!bModeOk || !bSinceOk) {
            reply.fail(KXNoteError::BadRequest);
            return;
        }
        KXJsonWriter json = KXServerReply::successWriter();
        int64_t nUnread = 0;
        reply.finish(m_shares.unreadState(rq.user, nSince, json, nUnread), json);
    });
    router.add("GET", "pages/share-by-self", Route::Token, Route::NoBody, cached({"start", "length"}, [this](KXServerRequest& rq, KXServerReply& reply) {
        pagedList(rq, reply, [&](int64_t nStart, int64_t nLength, KXJsonWriter& json) {
            return m_shares.listMyShares(rq.user, nStart, nLength, json);
        });
    }));
    // The owner shares a note's page: body "user=<account>&permission=read|edit".
    router.add("POST", "pages/*/share", Route::Token, Route::FormBody, [this](KXServerRequest& rq, KXServerReply& reply) {
        int nPermission = KXShareRead;
        // Sharing without a permission field grants read, the lesser right; a field with any other
        // word than read or edit is refused.
        if (!readPermission(rq, "read", nPermission)) {
            reply.fail(KXNoteError::BadRequest);
            return;
        }
        KXJsonWriter json = KXServerReply::successWriter();
        reply.finish(m_shares.share(rq.user, rq.ids[0], rq.param("user"), nPermission, json), json);
    });
    addShareManagementRoutes(router);
}

void KXNoteApi::addShareManagementRoutes(KXServerRouter& router)
{
    // People to share with; not cached: a new account must show up at once.
    router.add("GET", "users", Route::Token, Route::NoBody, [this](KXServerRequest& rq, KXServerReply& reply) {
        const std::string sText = rq.param("search");
        if (sText.size() > kMaxSearchBytes) {
            reply.fail(KXNoteError::BadRequest);
            return;
        }
        pagedList(rq, reply, [&](int64_t nStart, int64_t nLength, KXJsonWriter& json) {
            return m_shares.listUsers(rq.user, sText, nStart, nLength, json);
        });
    });
    router.add("GET", "pages/*/shares", Route::Token, Route::NoBody, [this](KXServerRequest& rq, KXServerReply& reply) {
        pagedList(rq, reply, [&](int64_t nStart, int64_t nLength, KXJsonWriter& json) {
            return m_shares.listRecipients(rq.user, rq.ids[0], nStart, nLength, json);
        });
    });
    router.add("PUT", "pages/*/shares/*", Route::Token, Route::FormBody, [this](KXServerRequest& rq, KXServerReply& reply) {
        int nPermission = KXShareRead;
        // The null default makes the field required. With a default, a request that forgot it
        // would silently turn an edit share into a read one.
        if (!readPermission(rq, nullptr, nPermission)) {
            reply.fail(KXNoteError::BadRequest);
            return;
        }
        KXJsonWriter json = KXServerReply::successWriter();
        // rq.ids follows the wildcards from left to right: ids[0] is the page, ids[1] the share's
        // recipient.
        reply.finish(m_shares.setPermission(rq.user, rq.ids[0], rq.ids[1], nPermission, json), json);
    });
    router.add("DELETE", "pages/*/shares/*", Route::Token, Route::NoBody, [this](KXServerRequest& rq, KXServerReply& reply) {
        answer(reply, m_shares.stopSharing(rq.user, rq.ids[0], rq.ids[1]));
    });
}

void KXNoteApi::addTrashRoutes(KXServerRouter& router)
{
    router.add("GET", "trashes", Route::Token, Route::NoBody, cached({"start", "length"}, [this](KXServerRequest& rq, KXServerReply& reply) {
        pagedList(rq, reply, [&](int64_t nStart, int64_t nLength, KXJsonWriter& json) {
            return m_trash.list(rq.user, nStart, nLength, json);
        });
    }));
    // Listed before "trashes/*" so that "empty" is never read as an entry id.
    router.add("DELETE", "trashes/empty", Route::Token, Route::NoBody, [this](KXServerRequest& rq, KXServerReply& reply) {
        // Acts on the caller's whole bin, so the user is the only argument.
        answer(reply, m_trash.empty(rq.user));
    });
    router.add("DELETE", "trashes/*", Route::Token, Route::NoBody, [this](KXServerRequest& rq, KXServerReply& reply) {
        int64_t nId = 0;
        // A malformed or non-positive id is answered like an entry that does not exist, and the
        // store is not called.
        answer(reply, readNumber(rq.ids[0], nId) ? m_trash.remove(rq.user, nId) : int(KXNoteError::NotFound));
    });
    router.add("PUT", "trashes/*/restore", Route::Token, Route::FormBody, [this](KXServerRequest& rq, KXServerReply& reply) {
        int64_t nId = 0;
        // Same rule as for removal: the store sees only ids above 0.
        answer(reply, readNumber(rq.ids[0], nId) ? m_trash.restore(rq.user, nId) : int(KXNoteError::NotFound));
    });
}

void KXNoteApi::addVersionRoutes(KXServerRouter& router)
{
    // Goes to the store on each request, as this route is not wrapped in cached().
    router.add("GET", "pages/*/versions", Route::Token, Route::NoBody, [this](KXServerRequest& rq, KXServerReply& reply) {
        pagedList(rq, reply, [&](int64_t nStart, int64_t nLength, KXJsonWriter& json) {
            return m_versions.list(rq.user, rq.ids[0], nStart, nLength, json);
        });
    });
    router.add("GET", "pages/*/versions/*", Route::Token, Route::NoBody, [this](KXServerRequest& rq, KXServerReply& reply) {
        int64_t nNumber = 0;
        KXJsonWriter json = KXServerReply::successWriter();
        // ids[0] is the page and ids[1] the version number. Only the number is parsed here; the
        // page id goes to the store as text. A number such as 0 or "x" gives NotFound without a
        // store call.
        reply.finish(readNumber(rq.ids[1], nNumber) ? m_versions.open(rq.user, rq.ids[0], nNumber, json)
                                                    : int(KXNoteError::NotFound), json);
    });
    router.add("POST", "pages/*/versions/*/restore", Route::Token, Route::FormBody,
               [this](KXServerRequest& rq, KXServerReply& reply) {
        int64_t nNumber = 0;
        KXJsonWriter json = KXServerReply::successWriter();
        // Unlike restoring from the bin, this hands the store a writer, so a successful answer can
        // carry data.
        reply.finish(readNumber(rq.ids[1], nNumber) ? m_versions.restore(rq.user, rq.ids[0], nNumber, json)
                                                    : int(KXNoteError::NotFound), json);
    });
    router.add("GET", "pages/*/retention", Route::Token, Route::NoBody, [this](KXServerRequest& rq, KXServerReply& reply) {
        KXJsonWriter json = KXServerReply::successWriter();
        reply.finish(m_versions.retention(rq.user, rq.ids[0], json), json);
    });
    // "count=N&days=D": the last N versions, and every version of the last D days.
    router.add("PUT", "pages/*/retention", Route::Token, Route::FormBody, [this](KXServerRequest& rq, KXServerReply& reply) {
        int64_t nCount = 0, nDays = 0;
        // Both fields must parse, so one cannot be changed alone. Only the number format is
        // checked here; the values reach setRetention() as they are.
        if (!KXServerText::toInt64(rq.param("count"), nCount) || !KXServerText::toInt64(rq.param("days"), nDays)) {
            reply.fail(KXNoteError::BadRequest);
            return;
        }
        KXJsonWriter json = KXServerReply::successWriter();
        reply.finish(m_versions.setRetention(rq.user, rq.ids[0], nCount, nDays, json), json);
    });
}
