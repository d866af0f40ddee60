/*
 * Fills a database with sample accounts, folders, notes, shares and recycle-bin entries, or with
 * bulk data of a chosen size. A seed takes one connection, opens a write transaction, looks for
 * its key in the meta table, and writes that key last, just before the commit, so data and marker
 * are stored together. The demo works from constant tables and links their rows through a map of
 * ids, which makes the order users, folders, notes, shares, trash necessary. The two bulk seeds
 * share one wrapper and one breadth-first folder builder.
 */
#include "server/kxnoteseeder.h"

#include "server/kxnoteservicedb.h"
#include "server/kxnotedocumentstore.h"
#include "server/kxnotefolderstore.h"
#include "server/kxnotesharestore.h"
#include "server/kxnotetrashstore.h"
#include "server/kxnoteuserstore.h"
#include "server/kxservertext.h"
#include "server/kxsqltransaction.h"

#include <cstdint>
#include <map>
#include <vector>

namespace {

// A row names its parent by path, and seedDemoTree resolves that path among the folders it has
// already made, so a parent's row must stand before its children's.
struct DemoFolder {
    const char* owner;
    const char* path;   // parent path of names below the root, "" for the root
    const char* name;
};

// The folder path must match a row of demoFolders for the same owner, or be empty. The title
// doubles as the lookup key for shares and trash, so it has to be unique per owner.
struct DemoNote {
    const char* owner;
    const char* folder; // folder path, "" for the root
    const char* title;
    const char* body;
};

// Refers to a note by owner and title; both that pair and the recipient must exist in the demo
// data, because the lookups use operator[] and would quietly yield an empty row.
struct DemoShare {
    const char* owner;
    const char* title;
    const char* recipient;
    int permission;
    bool read;
};

// Order matters here: "Projects" comes before "Projects/Website", which comes before its "Drafts".
// Moving a child up would give it an empty parent id.
const DemoFolder demoFolders[] = {
    {"alice", "", "Projects"}, {"alice", "Projects", "Website"}, {"alice", "Projects/Website", "Drafts"},
    {"alice", "Projects", "Mobile"}, {"alice", "", "Personal"}, {"alice", "Personal", "Travel"},
    {"alice", "", "Recipes"}, {"alice", "", "Archive 2019"},
    {"bob", "", "Work"}, {"bob", "Work", "Reports"}, {"bob", "", "Ideas"}, {"bob", "", "Scratch folder"},
};

const DemoNote demoNotes[] = {
    {"alice", "", "Welcome to kxNote",
     "<h1>Welcome</h1><p>This is your note space. Create folders and notes from the list's"
     " <b>New</b> menu, drag notes onto folders, and share them with colleagues.</p>"},
    {"alice", "Projects", "Project plan",
     "<h2>Milestones</h2><ol><li>Requirements</li><li>Prototype</li><li>Release</li></ol>"},
    {"alice", "Projects/Website", "Landing page copy", "<p>Short, friendly and <i>clear</i>.</p>"},
    {"alice", "Projects/Website/Drafts", "Blog post draft", "<p>Why we keep notes close to the files.</p>"},
    {"alice", "Projects/Mobile", "App store text", "<p>Notes that follow you everywhere.</p>"},
    {"alice", "Personal", "Reading list", "<ul><li>The Pragmatic Programmer</li><li>Refactoring</li></ul>"},
    {"alice", "Personal/Travel", "Trip to Lisbon", "<p>Tram 28, pastel de nata, Belém tower.</p>"},
    {"alice", "Recipes", "Pancakes", "<p>2 eggs, 250 ml milk, 120 g flour, a pinch of salt.</p>"},
    {"alice", "Recipes", "Tomato soup", "<p>Roast the tomatoes first.</p>"},
    {"alice", "Projects", "Old meeting notes", "<p>Superseded by the project plan.</p>"},
    {"bob", "", "Bob's todo", "<ul><li>Review the plan</li><li>Book the room</li></ul>"},
    {"bob", "Work/Reports", "Quarterly report", "<h2>Q3</h2><p>Revenue is up 12 %.</p>"},
    {"bob", "Ideas", "Team ideas", "<p>Offsite in spring; a shared glossary.</p>"},
    {"bob", "", "Scratch", "<p>temporary</p>"},
};

// Inserted before anything is trashed. A title changed in demoNotes has to be changed here too.
const DemoShare demoShares[] = {
    {"alice", "Project plan", "bob", KXShareEdit, false},
    {"alice", "Pancakes", "bob", KXShareRead, false},
    {"alice", "Trip to Lisbon", "bob", KXShareRead, true},
    {"bob", "Quarterly report", "alice", KXShareRead, false},
    {"bob", "Team ideas", "alice", KXShareEdit, true},
};

// Notes and folders that the demo puts into the recycle bin.
const char* const demoTrashedNotes[][2] = {{"alice", "Old meeting notes"}, {"bob", "Scratch"}};
// Only folders directly below the root fit this table: the name is used as the whole path, and the
// trash entry records the user's root as the parent.
const char* const demoTrashedFolders[][2] = {{"alice", "Archive 2019"}, {"bob", "Scratch folder"}};

// Words of the large seed's bodies: English, Chinese, and one rare word.
const char* const largeWords[] = {
    "project", "meeting", "budget", "design", "review", "release", "travel", "recipe", "report",
    "customer", "invoice", "garden", "schedule", "question", "answer", "idea", "draft", "summary",
    "office", "holiday", "会议纪要", "项目计划", "预算", "设计评审", "旅行", "客户", "周报", "想法",
};

// The body of large note n: a dozen words picked by a fixed sequence, so every run
// seeds the same text; one note in a thousand holds "quartz".
std::string largeBody(int n)
{
    // The state depends on n alone, and unsigned arithmetic wraps by definition, so note 42 gets
    // the same words on every platform and in a seed of any size.
    uint32_t nState = static_cast<uint32_t>(n) * 2654435761u + 12345u;
    std::string sBody = "<p>Generated note body";
    for (int i = 0; i < 12; ++i) {
        // One step of a linear congruential generator per word. The word is picked from the bits
        // above the lowest sixteen, since the low bits of such a generator repeat after short
        // cycles. Adding or removing an entry in largeWords changes the divisor and so the text of
        // nearly all notes.
        nState = nState * 1664525u + 1013904223u;
        sBody += ' ';
        sBody += largeWords[(nState >> 16) % (sizeof(largeWords) / sizeof(largeWords[0]))];
    }
    // True for notes 7, 1007, 2007 and so on: a seed of 5000 notes holds the rare word in exactly
    // five of them, which gives a search a known number of hits.
    if (n % 1000 == 7)
        sBody += " quartz";
    return sBody + ".</p>";
}

// Only the presence of the key counts, not its value. A data directory seeded with 1000 large
// notes therefore counts as seeded when 5000 are asked for later.
bool isSeeded(KXSqlConnection& connection, const char* sKey)
{
    KXSqlStatement stmt = connection.prepare("SELECT 1 FROM meta WHERE key = ?1");
    stmt.bind(1, sKey);
    return stmt.next();
}

// Must run in the same transaction as the data it vouches for; otherwise a failure between the two
// could leave a marker without data, and the seed would be skipped from then on.
bool markSeeded(KXSqlConnection& connection, const char* sKey, const std::string& sValue)
{
    KXSqlStatement stmt = connection.prepare("INSERT INTO meta(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    stmt.bind(1, sKey).bind(2, sValue);
    return stmt.exec();
}

// Returns in sId either the live folder of that name below the parent or a new one, so callers can
// nest further folders without caring which it was. A trashed folder of the same name is not
// reused.
bool insertFolder(KXSqlConnection& connection, const std::string& sOwnerId, const std::string& sParentId,
                  const std::string& sName, std::string& sId)
{
    // An account that logged in before the seed may hold a folder of that name already.
    KXSqlStatement find = connection.prepare(
        "SELECT id FROM folders WHERE parent_id = ?1 AND name = ?2 AND trashed = 0");
    find.bind(1, sParentId).bind(2, sName);
    if (find.next()) {
        sId = find.text(0);
        return true;
    }
    sId = KXNoteUserStore::newId();
    KXSqlStatement stmt = connection.prepare(
        "INSERT INTO folders(id, owner_id, parent_id, name, is_root, trashed, created_at, updated_at)"
        " VALUES(?1, ?2, ?3, ?4, 0, 0, ?5, ?5)");
    // The fifth parameter fills both created_at and updated_at, so a new folder starts with equal
    // times.
    stmt.bind(1, sId).bind(2, sOwnerId).bind(3, sParentId).bind(4, sName).bind(5, KXServerText::nowMs());
    // An empty id counts as failure before the insert is executed, so no folder is stored without
    // a usable id.
    return !sId.empty() && stmt.exec();
}

// Sets the trashed flag and adds the recycle-bin entry; both have to succeed, or the caller gives
// up its transaction. The table name only chooses between two fixed statements, and any name but
// "folders" means documents. Only the item's own row is flagged, not what lies below it.
bool trashItem(KXSqlConnection& connection, const char* sTable, const std::string& sOwnerId,
               const std::string& sId, int nType, const std::string& sTitle, const std::string& sParentId)
{
    KXSqlStatement stmt = connection.prepare(std::string(sTable) == "folders"
        ? "UPDATE folders SET trashed = 1 WHERE id = ?1" : "UPDATE documents SET trashed = 1 WHERE id = ?1");
    stmt.bind(1, sId);
    return stmt.exec() && KXNoteTrashStore::addEntry(connection, sOwnerId, sId, nType, sTitle, sParentId);
}

// The demo's ids, by owner and path or title.
struct DemoIds {
    std::map<std::string, KXNoteUser> users;
    // The root is stored under the empty path, as "alice:", so top-level rows need no special
    // case.
    std::map<std::string, std::string> folders; // "owner:path" -> id
    std::map<std::string, KXNoteRow> notes;     // "owner:title" -> row
};

// sTop below the user's root, then nPerFolder folders below each, level by level, until
// nFolders folders (sTop included) are made; their ids in order of making.
bool insertFolderTree(KXSqlConnection& connection, const KXNoteUser& user, const std::string& sTop,
                      size_t nFolders, int nPerFolder, const std::string& sChildName,
                      std::vector<std::string>& folders)
{
    // The result vector is also the work queue: i walks over the parents while new children are
    // appended behind it. It must be empty on entry, because folders[0] is taken to be the top
    // folder. With five folders and three per folder, the top gets three children and the first of
    // those gets the fifth.
    std::string sTopId;
    bool bOk = insertFolder(connection, user.id, user.rootFolderId, sTop, sTopId);
    folders.push_back(sTopId);
    // As long as nPerFolder is at least 1, every successful round appends a folder, so folders[i]
    // exists whenever the loop continues.
    for (size_t i = 0; bOk && folders.size() < nFolders; ++i) {
        for (int k = 1; bOk && k <= nPerFolder && folders.size() < nFolders; ++k) {
            std::string sId;
            // The parent id is passed as a reference into the vector, which is safe to grow only
            // after the call has returned, hence the push_back on the next line.
            bOk = insertFolder(connection, user.id, folders[i], sChildName + std::to_string(k), sId);
            folders.push_back(sId);
        }
    }
    return bOk;
}

// Creates the rows the second demo step refers to and records their ids on the way. The first
// failure ends it, leaving the caller to drop the uncommitted transaction.
bool seedDemoTree(KXSqlConnection& connection, DemoIds& ids)
{
    for (const char* sAccount : {"alice", "bob"}) {
        KXNoteUser user;
        std::string sName = sAccount;
        // Turns "alice" into "Alice" by plain ASCII arithmetic, so the account names must start
        // with a lowercase letter from a to z.
        sName[0] = static_cast<char>(sName[0] - 'a' + 'A');
        if (!KXNoteUserStore::ensureUser(connection, sAccount, sName, user))
            return false;
        ids.users[sAccount] = user;
        ids.folders[std::string(sAccount) + ":"] = user.rootFolderId;
    }
    for (const DemoFolder& folder : demoFolders) {
        const std::string sOwner = folder.owner;
        const std::string sParentPath = folder.path;
        // Builds the key that child folders and notes use: "Projects" and "Website" become
        // "Projects/Website", while a top-level folder keeps its bare name.
        const std::string sPath = sParentPath.empty() ? folder.name : sParentPath + "/" + folder.name;
        std::string sId;
        if (!insertFolder(connection, ids.users[sOwner].id, ids.folders[sOwner + ":" + sParentPath], folder.name, sId))
            return false;
        ids.folders[sOwner + ":" + sPath] = sId;
    }
    for (const DemoNote& note : demoNotes) {
        const std::string sOwner = note.owner;
        KXNoteRow row;
        if (!KXNoteDocumentStore::insertNote(connection, ids.users[sOwner].id, ids.folders[sOwner + ":" + note.folder],
                                             note.title, note.body, row))
            return false;
        // The whole row is kept, since sharing needs its page id and trashing needs its own id,
        // title and folder.
        ids.notes[sOwner + ":" + note.title] = row;
    }
    return true;
}

// Needs the ids filled by seedDemoTree.
bool seedDemoSharesAndTrash(KXSqlConnection& connection, DemoIds& ids)
{
    for (const DemoShare& share : demoShares) {
        const KXNoteRow& note = ids.notes[std::string(share.owner) + ":" + share.title];
        std::string sShareId;
        if (!KXNoteShareStore::insertShare(connection, note.ownerId, note.pageId, ids.users[share.recipient].id,
                                           share.permission, sShareId))
            return false;
        // The read state is written for unread shares as well, so the outcome follows the table
        // whatever value the insert left there.
        KXSqlStatement read = connection.prepare("UPDATE shares SET read_amount = ?2 WHERE id = ?1");
        read.bind(1, sShareId).bind(2, share.read ? 1 : 0);
        if (!read.exec())
            return false;
    }
    for (const auto& item : demoTrashedNotes) {
        const KXNoteRow& note = ids.notes[std::string(item[0]) + ":" + item[1]];
        if (!trashItem(connection, "documents", note.ownerId, note.id, KXTrashNote, note.title, note.folderId))
            return false;
    }
    for (const auto& item : demoTrashedFolders) {
        const KXNoteUser& user = ids.users[item[0]];
        const std::string sId = ids.folders[std::string(item[0]) + ":" + item[1]];
        if (!trashItem(connection, "folders", user.id, sId, KXTrashFolder, item[1], user.rootFolderId))
            return false;
    }
    return true;
}

} // namespace

bool KXNoteSeeder::seedDemo(std::string& sError)
{
    KXNoteServiceDb::Lease connection = m_database.acquire();
    if (!connection.isValid()) {
        sError = "cannot open the database";
        return false;
    }
    // Declared after the lease, so it is destroyed first, while the connection is still held.
    // Starting it before the check puts the marker's test and its writing into one transaction.
    KXSqlTransaction transaction(*connection, KXSqlTransaction::Write);
    if (isSeeded(*connection, "seed.demo"))
        return true;
    DemoIds ids;
    // The chain stops at the first failure, so the marker is written only after all data went in,
    // and the commit is tried only after the marker.
    if (!seedDemoTree(*connection, ids) || !seedDemoSharesAndTrash(*connection, ids)
        || !markSeeded(*connection, "seed.demo", "1") || !transaction.commit()) {
        sError = "seeding failed: " + connection->lastError();
        return false;
    }
    return true;
}

namespace {

// Runs fill once per data directory, in one write transaction, for the account alice;
// sKey marks it as done (with sValue).
template <typename Fill>
bool seedForAlice(KXNoteServiceDb& database, const char* sKey, const std::string& sValue, std::string& sError,
                  Fill fill)
{
    // Holds what both bulk seeds have in common. An existing marker is a success that writes
    // nothing and never calls fill; a fill that returns false leaves the transaction uncommitted.
    KXNoteServiceDb::Lease connection = database.acquire();
    if (!connection.isValid()) {
        sError = "cannot open the database";
        return false;
    }
    KXSqlTransaction transaction(*connection, KXSqlTransaction::Write);
    if (isSeeded(*connection, sKey))
        return true;
    KXNoteUser user;
    if (!KXNoteUserStore::ensureUser(*connection, "alice", "Alice", user)) {
        sError = "cannot create the account alice";
        return false;
    }
    if (!fill(*connection, user) || !markSeeded(*connection, sKey, sValue) || !transaction.commit()) {
        sError = "seeding failed: " + connection->lastError();
        return false;
    }
    return true;
}

} // namespace

bool KXNoteSeeder::seedLarge(int nNotes, std::string& sError)
{
    return seedForAlice(m_database, "seed.large", std::to_string(nNotes), sError,
                        [nNotes](KXSqlConnection& connection, const KXNoteUser& user) {
        // Three subfolders per folder, six levels below "Large": 1 + 3 + ... + 729 folders.
        std::vector<std::string> folders;
        // 1 + 3 + 9 + 27 + 81 + 243 + 729 is 1093, so the tree ends exactly with a full sixth
        // level. Another depth or fan-out needs its own sum here.
        bool bOk = insertFolderTree(connection, user, "Large " + std::to_string(nNotes), 1093, 3, "Level folder ",
                                    folders);
        // Deals the notes out in turn, so folder sizes differ by at most one: 5000 notes give the
        // first 628 folders five each and the rest four. Titles and bodies count from 1, which
        // makes "Note 7" the first with the rare word.
        for (int n = 0; bOk && n < nNotes; ++n) {
            KXNoteRow row;
            bOk = KXNoteDocumentStore::insertNote(connection, user.id, folders[static_cast<size_t>(n) % folders.size()],
                                                  "Note " + std::to_string(n + 1), largeBody(n + 1), row);
        }
        return bOk;
    });
}

// The count includes the top folder. For 12 that means "Folders 12", ten folders below it, and one
// more inside the first of those.
bool KXNoteSeeder::seedFolders(int nFolders, std::string& sError)
{
    return seedForAlice(m_database, "seed.folders", std::to_string(nFolders), sError,
                        [nFolders](KXSqlConnection& connection, const KXNoteUser& user) {
        std::vector<std::string> folders;
        return insertFolderTree(connection, user, "Folders " + std::to_string(nFolders),
                                static_cast<size_t>(nFolders), 10, "Folder ", folders);
    });
}
