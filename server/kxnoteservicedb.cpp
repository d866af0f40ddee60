#include "server/kxnoteservicedb.h"

#include "server/kxhtmlsanitizer.h"
#include "server/kxnotelistingrecords.h"
#include "server/kxnotepreviewtext.h"
#include "server/kxpostgresconnection.h"
#include "server/kxsearchindex.h"
#include "server/kxsqldialect.h"
#include "server/kxsqltransaction.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const schemaV1[] = {
    "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE users(id TEXT PRIMARY KEY, account TEXT NOT NULL UNIQUE, name TEXT NOT NULL,"
    " avatar_url TEXT NOT NULL DEFAULT '', org_name TEXT NOT NULL DEFAULT '',"
    " root_folder_id TEXT NOT NULL, created_at INTEGER NOT NULL)",
    "CREATE TABLE tokens(hash TEXT PRIMARY KEY,"
    " user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
    " expires_at INTEGER NOT NULL, created_at INTEGER NOT NULL)",
    "CREATE INDEX tokens_user ON tokens(user_id)",
    "CREATE TABLE folders(id TEXT PRIMARY KEY, owner_id TEXT NOT NULL REFERENCES users(id),"
    " parent_id TEXT, name TEXT NOT NULL, is_root INTEGER NOT NULL DEFAULT 0,"
    " trashed INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL)",
    "CREATE INDEX folders_parent ON folders(parent_id, trashed)",
    // The last word on name clashes: two live folders of one parent never share a name.
    "CREATE UNIQUE INDEX folders_name ON folders(parent_id, name) WHERE trashed = 0",
    "CREATE TABLE pages(id TEXT PRIMARY KEY, owner_id TEXT NOT NULL, title TEXT NOT NULL DEFAULT '',"
    " body TEXT NOT NULL DEFAULT '', plain_text TEXT NOT NULL DEFAULT '',"
    " preview_text TEXT NOT NULL DEFAULT '',"
    " version INTEGER NOT NULL DEFAULT 1, updated_by TEXT NOT NULL,"
    " created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL)",
    "CREATE TABLE documents(id TEXT PRIMARY KEY, owner_id TEXT NOT NULL, folder_id TEXT NOT NULL,"
    " page_id TEXT NOT NULL UNIQUE REFERENCES pages(id), trashed INTEGER NOT NULL DEFAULT 0,"
    " created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL)",
    "CREATE INDEX documents_folder ON documents(folder_id, trashed)",
    "CREATE INDEX documents_owner ON documents(owner_id, trashed)",
    "CREATE TABLE shares(id TEXT PRIMARY KEY,"
    " page_id TEXT NOT NULL REFERENCES pages(id) ON DELETE CASCADE, owner_id TEXT NOT NULL,"
    " user_id TEXT NOT NULL, permission INTEGER NOT NULL, read_amount INTEGER NOT NULL DEFAULT 0,"
    " created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, UNIQUE(page_id, user_id))",
    "CREATE INDEX shares_user ON shares(user_id, created_at)",
    "CREATE INDEX shares_owner ON shares(owner_id, created_at)",
    "CREATE TABLE trash(id INTEGER PRIMARY KEY AUTOINCREMENT, owner_id TEXT NOT NULL,"
    " origin_id TEXT NOT NULL, origin_type INTEGER NOT NULL, title TEXT NOT NULL,"
    " parent_id TEXT NOT NULL, path_ids TEXT NOT NULL, path_names TEXT NOT NULL,"
    " created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL)",
    "CREATE INDEX trash_owner ON trash(owner_id, created_at)",
    "PRAGMA user_version = 1",
};

// The triggers that keep SQLite's full-text index in step with the pages.
constexpr const char* searchInsertTrigger = "CREATE TRIGGER pages_search_insert AFTER INSERT ON pages BEGIN"
    " INSERT INTO page_search(rowid, title, plain_text) VALUES(new.key, new.title, new.plain_text); END";
constexpr const char* searchDeleteTrigger = "CREATE TRIGGER pages_search_delete AFTER DELETE ON pages BEGIN"
    " INSERT INTO page_search(page_search, rowid, title, plain_text)"
    " VALUES('delete', old.key, old.title, old.plain_text); END";
constexpr const char* searchUpdateTrigger = "CREATE TRIGGER pages_search_update AFTER UPDATE OF title, plain_text ON pages BEGIN"
    " INSERT INTO page_search(page_search, rowid, title, plain_text)"
    " VALUES('delete', old.key, old.title, old.plain_text);"
    " INSERT INTO page_search(rowid, title, plain_text) VALUES(new.key, new.title, new.plain_text); END";

// Version 2: a full-text index over page titles and bodies. The pages table is rebuilt
// with an INTEGER PRIMARY KEY ("key") for the index to refer to, since an implicit rowid
// may change on VACUUM; its small columns come first so a search reads no body it does
// not show. Triggers keep the index in step inside every writing transaction.
const char* const schemaV2[] = {
    "CREATE TABLE pages_v2(key INTEGER PRIMARY KEY, id TEXT NOT NULL UNIQUE, owner_id TEXT NOT NULL,"
    " title TEXT NOT NULL DEFAULT '', version INTEGER NOT NULL DEFAULT 1, updated_by TEXT NOT NULL,"
    " created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL,"
    " preview_text TEXT NOT NULL DEFAULT '', plain_text TEXT NOT NULL DEFAULT '',"
    " body TEXT NOT NULL DEFAULT '')",
    "INSERT INTO pages_v2(id, owner_id, title, version, updated_by, created_at, updated_at, preview_text,"
    " plain_text, body) SELECT id, owner_id, title, version, updated_by, created_at, updated_at,"
    " preview_text, plain_text, body FROM pages ORDER BY rowid",
    "DROP TABLE pages",
    "ALTER TABLE pages_v2 RENAME TO pages",
    // Trigrams match any part of a word and any run of Chinese characters, case folded.
    "CREATE VIRTUAL TABLE page_search USING fts5(title, plain_text, content='pages', content_rowid='key',"
    " tokenize='trigram')",
    searchInsertTrigger,
    searchDeleteTrigger,
    searchUpdateTrigger,
    "INSERT INTO page_search(page_search) VALUES('rebuild')",
    "PRAGMA user_version = 2",
};

// Version 3: images of pages. They go with their page (into the bin and back through
// its note, and for good with it).
const char* const schemaV3[] = {
    "CREATE TABLE attachments(id TEXT PRIMARY KEY,"
    " page_id TEXT NOT NULL REFERENCES pages(id) ON DELETE CASCADE, owner_id TEXT NOT NULL,"
    " content_type TEXT NOT NULL, size INTEGER NOT NULL, content BLOB NOT NULL, created_at INTEGER NOT NULL)",
    "CREATE INDEX attachments_page ON attachments(page_id)",
    "PRAGMA user_version = 3",
};

// Version 2 on PostgreSQL: the pages get the same "key"; search there scans the
// user's notes with LIKE, as before version 2 (no full-text index of its own yet).
const char* const postgresV2[] = {
    "ALTER TABLE pages ADD COLUMN key BIGINT GENERATED BY DEFAULT AS IDENTITY",
    "CREATE UNIQUE INDEX pages_key ON pages(key)",
    "PRAGMA user_version = 2",
};

// Version 4: PostgreSQL's own index for the note search, trigrams (pg_trgm, a trusted
// extension: the database's owner may create it) of the titles and bodies case folded by
// ICU's root locale (Unicode letters, as SQLite's index folds them), which serves the
// search's LIKE patterns. SQLite's index came with version 2.
const char* const schemaV4[] = {
    "PRAGMA user_version = 4",
};
const char* const postgresV4[] = {
    "CREATE EXTENSION IF NOT EXISTS pg_trgm",
    "CREATE INDEX pages_title_trigrams ON pages USING gin (lower(title COLLATE \"und-x-icu\") gin_trgm_ops)",
    "CREATE INDEX pages_text_trigrams ON pages USING gin (lower(plain_text COLLATE \"und-x-icu\") gin_trgm_ops)",
    "PRAGMA user_version = 4",
};

// Version 5: a note refers to its page's "key" as well (page_key, set when the note is
// made; neither ever changes), so a folder listing finds each page by the table's own
// key instead of through the index of page ids first. The listing reads the notes'
// columns from one index alone, in the order of their pages' keys; it serves every
// search the index on (folder_id, trashed) served.
const char* const schemaV5[] = {
    "ALTER TABLE documents ADD COLUMN page_key INTEGER",
    "UPDATE documents SET page_key = (SELECT p.key FROM pages p WHERE p.id = documents.page_id)",
    "CREATE INDEX documents_listing ON documents(folder_id, trashed, page_key, id, owner_id, page_id,"
    " created_at, updated_at)",
    "DROP INDEX documents_folder",
    "PRAGMA user_version = 5",
};

// Version 6: every live note's record as a folder listing shows it, in the listing's
// order (see KXNoteListingRecords). Triggers drop a note's record and queue the note
// when anything the record shows changes; the writing transaction renders the queue
// before it commits. Opening the database renders the notes queued here.
const char* const schemaV6[] = {
    "CREATE TABLE note_listings(document_id TEXT PRIMARY KEY, folder_id TEXT NOT NULL,"
    " listed_at INTEGER NOT NULL, record TEXT NOT NULL)",
    // The record is in the index too: a listing reads it alone.
    "CREATE INDEX note_listings_folder ON note_listings(folder_id, listed_at DESC, document_id, record)",
    "CREATE TABLE note_listing_queue(document_id TEXT PRIMARY KEY)",
    "CREATE TRIGGER documents_listing_insert AFTER INSERT ON documents BEGIN"
    " INSERT OR IGNORE INTO note_listing_queue(document_id) VALUES(new.id); END",
    "CREATE TRIGGER documents_listing_update AFTER UPDATE OF id, owner_id, folder_id, page_id, trashed,"
    " created_at, updated_at, page_key ON documents BEGIN"
    " DELETE FROM note_listings WHERE document_id = old.id;"
    " INSERT OR IGNORE INTO note_listing_queue(document_id) VALUES(new.id); END",
    "CREATE TRIGGER documents_listing_delete AFTER DELETE ON documents BEGIN"
    " DELETE FROM note_listings WHERE document_id = old.id;"
    " DELETE FROM note_listing_queue WHERE document_id = old.id; END",
    "CREATE TRIGGER pages_listing_update AFTER UPDATE OF id, title, preview_text, updated_at ON pages BEGIN"
    " DELETE FROM note_listings WHERE document_id IN (SELECT id FROM documents WHERE page_id = old.id);"
    " INSERT OR IGNORE INTO note_listing_queue(document_id) SELECT id FROM documents WHERE page_id = new.id; END",
    "INSERT INTO note_listing_queue(document_id) SELECT id FROM documents WHERE trashed = 0",
    "PRAGMA user_version = 6",
};
// PostgreSQL lists from the notes' rows as before: there the records cost every write
// four more round trips and a table all writers share, for a listing whose time goes
// into the server round trip rather than into reading columns.
const char* const postgresV6[] = {
    "PRAGMA user_version = 6",
};

// Version 7: an order that puts the newest first breaks ties of one millisecond by a
// key that grows with every row made, never by a random text id: notes by their page's
// key (kept in their listing records too, which are written again), shares and tokens
// by a key of their own, numbered in the order they were made (the bin's entries have
// one since version 1). On SQLite the two tables are rebuilt around it.
const char* const schemaV7[] = {
    "DROP TABLE note_listings",
    "CREATE TABLE note_listings(document_id TEXT PRIMARY KEY, folder_id TEXT NOT NULL,"
    " listed_at INTEGER NOT NULL, listed_key INTEGER NOT NULL, record TEXT NOT NULL)",
    "CREATE INDEX note_listings_folder ON note_listings(folder_id, listed_at DESC, listed_key DESC, record)",
    "INSERT INTO note_listing_queue(document_id) SELECT id FROM documents WHERE trashed = 0"
    " ON CONFLICT(document_id) DO NOTHING",
    "CREATE TABLE shares_v7(key INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE,"
    " page_id TEXT NOT NULL REFERENCES pages(id) ON DELETE CASCADE, owner_id TEXT NOT NULL,"
    " user_id TEXT NOT NULL, permission INTEGER NOT NULL, read_amount INTEGER NOT NULL DEFAULT 0,"
    " created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, UNIQUE(page_id, user_id))",
    "INSERT INTO shares_v7(id, page_id, owner_id, user_id, permission, read_amount, created_at, updated_at)"
    " SELECT id, page_id, owner_id, user_id, permission, read_amount, created_at, updated_at FROM shares"
    " ORDER BY created_at, rowid",
    "DROP TABLE shares",
    "ALTER TABLE shares_v7 RENAME TO shares",
    "CREATE INDEX shares_user ON shares(user_id, created_at)",
    "CREATE INDEX shares_owner ON shares(owner_id, created_at)",
    "CREATE TABLE tokens_v7(key INTEGER PRIMARY KEY AUTOINCREMENT, hash TEXT NOT NULL UNIQUE,"
    " user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
    " expires_at INTEGER NOT NULL, created_at INTEGER NOT NULL)",
    "INSERT INTO tokens_v7(hash, user_id, expires_at, created_at)"
    " SELECT hash, user_id, expires_at, created_at FROM tokens ORDER BY created_at, rowid",
    "DROP TABLE tokens",
    "ALTER TABLE tokens_v7 RENAME TO tokens",
    "CREATE INDEX tokens_user ON tokens(user_id)",
    "PRAGMA user_version = 7",
};
// PostgreSQL adds the keys as identity columns and numbers the rows there by their
// time (the identity's sequence already stands past them); listings read the rows.
const char* const postgresV7[] = {
    "ALTER TABLE shares ADD COLUMN key BIGINT GENERATED BY DEFAULT AS IDENTITY",
    "UPDATE shares SET key = r.n FROM (SELECT id, row_number() OVER (ORDER BY created_at, id) AS n FROM shares) r"
    " WHERE shares.id = r.id",
    "CREATE UNIQUE INDEX shares_key ON shares(key)",
    "ALTER TABLE tokens ADD COLUMN key BIGINT GENERATED BY DEFAULT AS IDENTITY",
    "UPDATE tokens SET key = r.n FROM (SELECT hash, row_number() OVER (ORDER BY created_at, hash) AS n FROM tokens) r"
    " WHERE tokens.hash = r.hash",
    "CREATE UNIQUE INDEX tokens_key ON tokens(key)",
    "PRAGMA user_version = 7",
};

// Version 8: search by terms. SQLite's index gets the tokenizer of the search's own
// (trigrams, and where a word starts its first character and two, so short terms are
// found in every note: see KXSearchTokenizer); PostgreSQL keeps those grams per page in
// a GIN-indexed array. Both get the vocabulary of each account's words (near matches of
// a misspelt term). Page texts are read anew first: inline markup no longer breaks a
// word in the plain text ("<b>Q</b>Timer" reads "QTimer"). The rest is
// fillSchemaV8's.
const char* const schemaV8[] = {
    "DROP TRIGGER pages_search_insert",
    "DROP TRIGGER pages_search_delete",
    "DROP TRIGGER pages_search_update",
    "DROP TABLE page_search",
    "CREATE TABLE search_words(owner_id TEXT NOT NULL, word TEXT NOT NULL, notes INTEGER NOT NULL,"
    " PRIMARY KEY(owner_id, word)) WITHOUT ROWID",
    "CREATE INDEX search_words_length ON search_words(owner_id, length(word))",
    "PRAGMA user_version = 8",
};
const char* const postgresV8[] = {
    "ALTER TABLE pages ADD COLUMN search_grams TEXT[] NOT NULL DEFAULT '{}'",
    "CREATE INDEX pages_grams ON pages USING gin (search_grams)",
    "CREATE TABLE search_words(owner_id TEXT NOT NULL, word TEXT NOT NULL, notes INTEGER NOT NULL,"
    " PRIMARY KEY(owner_id, word))",
    "CREATE INDEX search_words_length ON search_words(owner_id, length(word))",
    "PRAGMA user_version = 8",
};
// Version 9: the signed token requests already answered, with the time their stamp
// leaves the accepted window (pruned by it), in the database every instance shares: a
// sign is taken once whichever instance it reaches. The dialect makes the integers BIGINT.
const char* const schemaV9[] = {
    // One literal: clang reads a literal joined from two in a short list as a missed comma.
    "CREATE TABLE token_signs(sign TEXT NOT NULL, time_stamp INTEGER NOT NULL, account TEXT NOT NULL, expires_at INTEGER NOT NULL, PRIMARY KEY(sign, time_stamp, account))",
    "CREATE INDEX token_signs_expiry ON token_signs(expires_at)",
    "PRAGMA user_version = 9",
};

// After the pages' texts are new, SQLite's index is made over them.
const char* const sqliteSearchIndex[] = {
    "CREATE VIRTUAL TABLE page_search USING fts5(title, plain_text, content='pages', content_rowid='key',"
    " tokenize='kx_search')",
    searchInsertTrigger,
    searchDeleteTrigger,
    searchUpdateTrigger,
    "INSERT INTO page_search(page_search) VALUES('rebuild')",
};

// Version 10: the earlier texts of pages (KXNotePageHistory): each page's open version
// and retention, and the versions kept, the newest whole and the others as deltas. They
// go with their page. A page of an earlier schema starts with no versions; its first save
// keeps the text it replaces as the rules say.
const char* const schemaV10[] = {
    "CREATE TABLE page_history(page_id TEXT PRIMARY KEY REFERENCES pages(id) ON DELETE CASCADE,"
    " started_at INTEGER NOT NULL, closed INTEGER NOT NULL, last_number INTEGER NOT NULL,"
    " keep_count INTEGER, keep_days INTEGER)",
    // The small columns first: a list reads no content.
    "CREATE TABLE page_versions(page_id TEXT NOT NULL REFERENCES pages(id) ON DELETE CASCADE,"
    " number INTEGER NOT NULL, author_id TEXT NOT NULL, created_at INTEGER NOT NULL, size INTEGER NOT NULL,"
    " base INTEGER NOT NULL, title TEXT NOT NULL, summary TEXT NOT NULL, content BLOB NOT NULL,"
    " PRIMARY KEY(page_id, number))",
    "PRAGMA user_version = 10",
};

// Every page's plain text as the sanitizer reads its body now (previews follow at the
// first start, KXNotePreviewText).
bool refreshPlainTexts(KXSqlConnection& connection, std::string& sError)
{
    int64_t nAfter = -1;
    for (;;) {
        std::vector<std::pair<int64_t, std::string>> changed;
        bool bAny = false;
        {
            KXSqlStatement stmt = connection.prepare(
                "SELECT key, body, plain_text FROM pages WHERE key > ?1 ORDER BY key LIMIT 500");
            stmt.bind(1, nAfter);
            std::string sBody, sPlain;
            while (stmt.next()) {
                bAny = true;
                nAfter = stmt.integer(0);
                stmt.readText(1, sBody);
                stmt.readText(2, sPlain);
                std::string sNew = KXHtmlSanitizer::plainText(sBody);
                if (sNew != sPlain)
                    changed.emplace_back(nAfter, std::move(sNew));
            }
            if (stmt.failed()) {
                sError = connection.lastError();
                return false;
            }
        }
        if (!bAny)
            return true;
        for (const auto& page : changed) {
            KXSqlStatement update = connection.prepare("UPDATE pages SET plain_text = ?2 WHERE key = ?1");
            update.bind(1, page.first).bind(2, page.second);
            if (!update.exec()) {
                sError = connection.lastError();
                return false;
            }
        }
    }
}

bool fillSchemaV8(KXSqlConnection& connection, std::string& sError)
{
    if (!refreshPlainTexts(connection, sError))
        return false;
    if (connection.engine() == KXSqlConnection::SQLite) {
        for (const char* sSql : sqliteSearchIndex) {
            if (!connection.execute(sSql)) {
                sError = connection.lastError();
                return false;
            }
        }
    }
    return KXSearchIndex::rebuild(connection, sError);
}

struct SchemaStep {
    int version;                 // the version the step leads to
    const char* const* statements;
    size_t count;
    bool rebuildsTables;         // foreign keys are off while it runs
    const char* const* postgres; // PostgreSQL's own statements, when the portable ones do not serve
    size_t postgresCount;
    // Work of the step that SQL alone cannot do, after its statements, in its transaction.
    bool (*fill)(KXSqlConnection& connection, std::string& sError);
};

template <size_t N>
constexpr SchemaStep step(int nVersion, const char* const (&statements)[N], bool bRebuilds)
{
    return SchemaStep{nVersion, statements, N, bRebuilds, statements, N, nullptr};
}

template <size_t N, size_t M>
constexpr SchemaStep step(int nVersion, const char* const (&statements)[N], bool bRebuilds,
                          const char* const (&postgres)[M])
{
    return SchemaStep{nVersion, statements, N, bRebuilds, postgres, M, nullptr};
}

template <size_t N, size_t M>
constexpr SchemaStep step(int nVersion, const char* const (&statements)[N], const char* const (&postgres)[M],
                          bool (*fill)(KXSqlConnection&, std::string&))
{
    return SchemaStep{nVersion, statements, N, false, postgres, M, fill};
}

// Every database, new or old, walks these steps from its version up.
const SchemaStep schemaSteps[] = {
    step(1, schemaV1, false),
    step(2, schemaV2, true, postgresV2),
    // The dialect turns BLOB and INTEGER into PostgreSQL's BYTEA and BIGINT.
    step(3, schemaV3, false),
    step(4, schemaV4, false, postgresV4),
    step(5, schemaV5, false),
    step(6, schemaV6, false, postgresV6),
    step(7, schemaV7, true, postgresV7),
    step(8, schemaV8, postgresV8, fillSchemaV8),
    step(9, schemaV9, false),
    step(10, schemaV10, false),
};

bool makeDirectory(const std::string& sDir, std::string& sError)
{
    std::string sPath;
    size_t nPos = 0;
    while (nPos != std::string::npos) {
        nPos = sDir.find('/', nPos + 1);
        sPath = sDir.substr(0, nPos);
        if (sPath.empty())
            continue;
        if (mkdir(sPath.c_str(), 0700) != 0 && errno != EEXIST) {
            sError = "cannot create " + sPath + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

bool beforeSqliteCommit(KXSqlConnection& connection)
{
    return KXSearchIndex::flush(connection) && KXNoteListingRecords::renderQueued(connection);
}

bool referencesHold(KXSqlConnection& connection)
{
    KXSqlStatement check = connection.prepare("PRAGMA foreign_key_check");
    return check.isValid() && !check.next() && !check.failed();
}

} // namespace

KXNoteServiceDb::Lease::~Lease()
{
    if (m_owner && m_connection)
        m_owner->release(std::move(m_connection));
}

namespace {

// The database and its -wal and -shm files are the owner's alone: made 0600 (SQLite
// gives the -wal and -shm files the mode of the database) and set so when found wider.
bool makePrivateFiles(const std::string& sPath, std::string& sError)
{
    const int fd = ::open(sPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        sError = "cannot create " + sPath + ": " + std::strerror(errno);
        return false;
    }
    ::fchmod(fd, 0600);
    ::close(fd);
    for (const char* sSuffix : {"-wal", "-shm"}) {
        struct stat info {};
        if (::stat((sPath + sSuffix).c_str(), &info) == 0 && (info.st_mode & 077) != 0)
            ::chmod((sPath + sSuffix).c_str(), 0600);
    }
    return true;
}

void warnIfShared(const std::string& sDir)
{
    struct stat info {};
    if (::stat(sDir.c_str(), &info) == 0 && (info.st_mode & 077) != 0)
        std::fprintf(stderr,
                     "kxnote-server: warning: the data folder %s can be entered by other users (mode %03o);"
                     " chmod 700 it\n",
                     sDir.c_str(), unsigned(info.st_mode & 0777));
}

} // namespace

bool KXNoteServiceDb::open(const std::string& sLocation, std::string& sError)
{
    if (KXSqlConnection::isServerAddress(sLocation)) {
        m_engine = KXSqlConnection::PostgreSQL;
        m_path = sLocation;
        m_shownPath = KXSqlDialect::redactedAddress(sLocation);
    } else {
        if (!makeDirectory(sLocation, sError))
            return false;
        warnIfShared(sLocation);
        m_engine = KXSqlConnection::SQLite;
        m_path = m_shownPath = sLocation + "/kxnote.db";
        if (!makePrivateFiles(m_path, sError))
            return false;
    }
    auto connection = connect(sError);
    if (!connection)
        return false;
    if (!connection->lockSchema(sError))
        return false;
    bool bReady = migrate(*connection, sError) && KXNotePreviewText::refresh(*connection, sError);
    // From here on, writers keep the search's vocabulary, and on SQLite the listing
    // records (PostgreSQL lists from the rows, see schema version 6).
    if (bReady) {
        m_beforeCommit = m_engine == KXSqlConnection::SQLite ? &beforeSqliteCommit : &KXSearchIndex::flush;
        connection->setBeforeCommit(m_beforeCommit);
    }
    if (bReady && m_engine == KXSqlConnection::SQLite)
        bReady = KXNoteListingRecords::refresh(*connection, sError);
    connection->unlockSchema();
    if (!bReady)
        return false;
    release(std::move(connection));
    return true;
}

std::unique_ptr<KXSqlConnection> KXNoteServiceDb::connect(std::string& sError)
{
    auto connection = KXSqlConnection::create(m_path);
    connection->setGeneration(&m_generation);
    if (!connection->open(m_path, sError))
        return nullptr;
    connection->setBeforeCommit(m_beforeCommit);
    return connection;
}

uint64_t KXNoteServiceDb::generation()
{
    if (m_engine == KXSqlConnection::SQLite)
        return m_generation.load();
    // Other instances write too: the counter lives in the database.
    Lease lease = acquire();
    uint64_t nGeneration = 0;
    if (lease.isValid() && static_cast<KXPostgresConnection&>(*lease).readGeneration(nGeneration))
        return nGeneration;
    return m_unknownGeneration.fetch_sub(1);
}

bool KXNoteServiceDb::migrate(KXSqlConnection& connection, std::string& sError)
{
    const int nVersion = connection.userVersion();
    if (nVersion == SchemaVersion)
        return true;
    if (nVersion > SchemaVersion || nVersion < 0) {
        sError = "the data file has schema version " + std::to_string(nVersion)
                 + ", this program knows up to " + std::to_string(SchemaVersion);
        return false;
    }
    for (const SchemaStep& schemaStep : schemaSteps) {
        if (schemaStep.version <= nVersion)
            continue;
        const bool bPostgres = connection.engine() == KXSqlConnection::PostgreSQL;
        if (!runStep(connection, bPostgres ? schemaStep.postgres : schemaStep.statements,
                     bPostgres ? schemaStep.postgresCount : schemaStep.count, schemaStep.rebuildsTables,
                     schemaStep.fill, sError)) {
            sError = "cannot upgrade the schema to version " + std::to_string(schemaStep.version) + ": " + sError;
            return false;
        }
    }
    return true;
}

bool KXNoteServiceDb::runStep(KXSqlConnection& connection, const char* const* statements, size_t nCount,
                             bool bRebuildsTables, bool (*fill)(KXSqlConnection&, std::string&), std::string& sError)
{
    // A table rebuild drops a table others refer to: the references are checked once
    // the new table stands, before the step commits (foreign_keys cannot change inside
    // a transaction).
    if (bRebuildsTables && !connection.execute("PRAGMA foreign_keys=OFF")) {
        sError = connection.lastError();
        return false;
    }
    bool bOk = true;
    {
        KXSqlTransaction transaction(connection, KXSqlTransaction::Write);
        for (size_t i = 0; bOk && i < nCount; ++i)
            bOk = connection.execute(statements[i]);
        if (bOk && bRebuildsTables)
            bOk = referencesHold(connection);
        sError = bOk ? std::string() : connection.lastError();
        if (bOk && fill)
            bOk = fill(connection, sError);
        bOk = bOk && transaction.commit();
        if (!bOk && sError.empty())
            sError = connection.lastError();
    }
    if (bRebuildsTables && !connection.execute("PRAGMA foreign_keys=ON") && bOk) {
        sError = connection.lastError();
        return false;
    }
    return bOk;
}

KXNoteServiceDb::Lease KXNoteServiceDb::acquire()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_idle.empty()) {
            // The connection this thread used last, when it is free: its page cache is
            // still in this core's caches (a listing reads some hundred KB of it).
            auto it = std::find_if(m_idle.begin(), m_idle.end(), [](const std::unique_ptr<KXSqlConnection>& idle) {
                return idle->lastThread() == std::this_thread::get_id();
            });
            if (it == m_idle.end())
                it = m_idle.end() - 1;
            auto connection = std::move(*it);
            m_idle.erase(it);
            connection->setLastThread(std::this_thread::get_id());
            return Lease(this, std::move(connection));
        }
    }
    std::string sError;
    auto connection = connect(sError);
    if (connection)
        connection->setLastThread(std::this_thread::get_id());
    return Lease(this, std::move(connection));
}

void KXNoteServiceDb::release(std::unique_ptr<KXSqlConnection> connection)
{
    // A connection the server dropped is not lent again; the next request opens a new one.
    if (!connection->isUsable())
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_idle.push_back(std::move(connection));
}
