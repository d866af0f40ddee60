#ifndef KXNOTEAPI_H
#define KXNOTEAPI_H

class KXNoteServiceDb;
class KXServerRouter;

#include "server/kxnotedocumentstore.h"
#include "server/kxnotefolderstore.h"
#include "server/kxnotesharestore.h"
#include "server/kxnotetrashstore.h"
#include "server/kxnoteversionstore.h"
#include "server/kxresponsecache.h"
#include "server/kxserverrouter.h"

#include <initializer_list>
#include <string>
#include <vector>

// The REST endpoints of folders, notes, search, shares, the versions of pages and the
// recycle bin: each reads its fields, calls its store and answers with the envelope.
class KXNoteApi
{
public:
    static const int DefaultPageLength = 20;
    static const int MaxPageLength = 1000;
    static const int MaxTreePageLength = 5000;   // folders/<id>/tree

    explicit KXNoteApi(KXNoteServiceDb& database, size_t nCacheBytes = KXResponseCache::DefaultMaxBytes,
                       int nMaxFolderDepth = KXNoteFolderStore::DefaultMaxDepth,
                       const KXNotePageHistory::Rules& versionRules = KXNotePageHistory::Rules());

    void registerRoutes(KXServerRouter& router);
    const KXResponseCache& cache() const { return m_cache; }

private:
    // Wraps a listing handler so equal requests between two writes share one answer. The
    // key is the caller, the path and the named fields as parsed, so fields the listing
    // does not read cannot make copies; the one-argument form counts every field.
    KXServerRouter::Handler cached(std::initializer_list<const char*> fields, KXServerRouter::Handler handler);
    KXServerRouter::Handler cached(KXServerRouter::Handler handler);
    KXServerRouter::Handler cachedBy(std::vector<std::string> names, bool bAllFields, KXServerRouter::Handler handler);
    void addFolderRoutes(KXServerRouter& router);
    void addDocumentRoutes(KXServerRouter& router);
    void addShareRoutes(KXServerRouter& router);
    // Who a note is shared with, and the people it can be shared with.
    void addShareManagementRoutes(KXServerRouter& router);
    void addTrashRoutes(KXServerRouter& router);
    // A page's versions and their retention.
    void addVersionRoutes(KXServerRouter& router);

    KXNoteFolderStore m_folders;
    KXNoteDocumentStore m_documents;
    KXNoteShareStore m_shares;
    KXNoteTrashStore m_trash;
    KXNoteVersionStore m_versions;
    KXNoteServiceDb& m_database;
    KXResponseCache m_cache;
};

#endif
