#ifndef KXNOTEROWS_H
#define KXNOTEROWS_H

#include <cstdint>
#include <string>

// Plain rows the stores read and the record writer turns into the service's JSON.

struct KXNoteUser {
    std::string id;
    std::string account;
    std::string name;
    std::string avatarUrl;
    std::string orgName;
    std::string rootFolderId;
};

struct KXFolderRow {
    std::string id;
    std::string ownerId;
    std::string parentId;
    std::string name;
    bool isRoot = false;
    int64_t createdAt = 0;
    int64_t updatedAt = 0;
};

struct KXNoteRow {
    std::string id;
    std::string ownerId;
    std::string folderId;
    std::string pageId;
    std::string title;
    int64_t createdAt = 0;
    int64_t updatedAt = 0;
    std::string preview; // the start of the page's plain text (folder listings)
    // The page's key, which grows with every page made: of two notes changed in one
    // millisecond, the one made last lists first. 0 where no listing read it.
    int64_t key = 0;
};

struct KXShareRow {
    std::string id;
    std::string ownerId;
    std::string ownerName;
    std::string documentId;
    std::string pageId;
    std::string title;
    int permission = 0;
    int readAmount = 0;
    int64_t createdAt = 0;
};

struct KXTrashRow {
    int64_t id = 0;
    std::string originId;
    int originType = 0;
    std::string title;
    std::string pathIds;
    std::string pathNames;
    std::string deletedBy;
    std::string deletedUser;
    int64_t createdAt = 0;
    int64_t updatedAt = 0;
};

// Kinds of recycle-bin entries ("origin_type").
enum KXTrashType { KXTrashNote = 2, KXTrashFolder = 8 };
// "permission_type" of a share.
enum KXSharePermission { KXShareRead = 0, KXShareEdit = 1 };

#endif
