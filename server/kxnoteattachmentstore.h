#ifndef KXNOTEATTACHMENTSTORE_H
#define KXNOTEATTACHMENTSTORE_H

#include "server/kxnoterows.h"

#include <cstdint>
#include <string>

class KXJsonWriter;
class KXNoteServiceDb;
class KXSqlConnection;

// Images of note pages. An attachment belongs to one page: whoever may edit the page
// adds them, whoever may read it reads them, and they share the page's fate (hidden
// while its note is in the bin, deleted for good with it).
class KXNoteAttachmentStore
{
public:
    static const uint64_t DefaultMaxBytes = 20 * 1024 * 1024;

    struct Attachment {
        std::string contentType;
        std::string content;
    };

    KXNoteAttachmentStore(KXNoteServiceDb& database, uint64_t nMaxBytes)
        : m_database(database), m_maxBytes(nMaxBytes) {}

    // Stores an image for the page; data = {"id":…, "url":"attachments/<id>"}. The type
    // comes from the bytes: BadRequest when they are no PNG, JPEG, GIF or WebP, or
    // over the limit (see tooLarge()).
    int add(const KXNoteUser& user, const std::string& sPageId, const std::string& sBytes, KXJsonWriter& json);
    int read(const KXNoteUser& user, const std::string& sId, Attachment& attachment);

    uint64_t maxBytes() const { return m_maxBytes; }
    bool tooLarge(size_t nBytes) const { return nBytes > m_maxBytes; }
    // The refusal's message, naming the limit.
    std::string tooLargeMessage() const;

    // "image/png", "image/jpeg", "image/gif", "image/webp" by the leading bytes; empty otherwise.
    static std::string imageType(const std::string& sBytes);
    // Stores checked image bytes for the page inside the caller's write transaction;
    // the new id, or empty when the insert failed.
    static std::string insert(KXSqlConnection& connection, const std::string& sPageId, const std::string& sOwnerId,
                              const std::string& sType, const std::string& sBytes);
    // Turns every inline image of sBody (<img src="data:…;base64,…"> whose bytes are a PNG,
    // JPEG, GIF or WebP of at most nMaxBytes) into an attachment of the page and points
    // its src at ../attachments/<id>; other inline images stay as they are. False when
    // an insert failed.
    static bool keepInlineImages(KXSqlConnection& connection, const std::string& sPageId, const std::string& sOwnerId,
                                 uint64_t nMaxBytes, std::string& sBody);

private:
    KXNoteServiceDb& m_database;
    uint64_t m_maxBytes;
};

#endif
