#ifndef KXNOTESEEDER_H
#define KXNOTESEEDER_H

#include <string>

class KXNoteServiceDb;

// Fills a data directory for demos and benchmarks. Each seed runs once per data
// directory (remembered in the meta table) and in one transaction.
class KXNoteSeeder
{
public:
    explicit KXNoteSeeder(KXNoteServiceDb& database) : m_database(database) {}

    // Users alice and bob: folder trees, notes with bodies, shares both ways (read-only
    // and editable, some unread) and recycle-bin entries.
    bool seedDemo(std::string& sError);
    // nNotes notes of alice spread over a folder tree six levels deep.
    bool seedLarge(int nNotes, std::string& sError);
    // nFolders empty folders of alice below "Folders N", ten below each, level by level.
    bool seedFolders(int nFolders, std::string& sError);

private:
    KXNoteServiceDb& m_database;
};

#endif
