#ifndef KXNOTEATTACHMENTENDPOINT_H
#define KXNOTEATTACHMENTENDPOINT_H

#include <cstddef>
#include <string>

class KXNoteAttachmentStore;
class KXServerRouter;

// The page's images over HTTP: POST page-api/<pageId>/attachments takes the raw image
// as the body, GET attachments/<id> serves it with its type.
class KXNoteAttachmentEndpoint
{
public:
    explicit KXNoteAttachmentEndpoint(KXNoteAttachmentStore& store) : m_store(store) {}

    void registerRoutes(KXServerRouter& router);

    // Whether a request path is an upload, which may carry more than the service's
    // usual body limit.
    static bool isUpload(const std::string& sTarget);

private:
    KXNoteAttachmentStore& m_store;
};

#endif
