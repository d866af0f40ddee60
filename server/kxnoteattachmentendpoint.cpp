/*
 * Puts the attachment store behind two routes. An upload is checked for size, then for image type,
 * and only then handed to the store with the page id from the path, while a read answers with the
 * stored bytes in place of a JSON envelope. Both handlers capture this, so the endpoint must live
 * as long as the router can call them.
 */
#include "server/kxnoteattachmentendpoint.h"

#include "server/kxnoteattachmentstore.h"
#include "server/kxnoteerror.h"
#include "server/kxserverrouter.h"

#include <httplib.h>

#include <vector>

bool KXNoteAttachmentEndpoint::isUpload(const std::string& sTarget)
{
    // Only the path counts, not the HTTP method or whether the page exists: page-api/7/attachments
    // matches, page-api/7 has too few segments.
    std::vector<std::string> segments;
    std::string sQuery;
    return KXServerRouter::splitPath(sTarget, segments, sQuery) && segments.size() == 3
           && segments[0] == "page-api" && segments[2] == "attachments";
}

void KXNoteAttachmentEndpoint::registerRoutes(KXServerRouter& router)
{
    router.add("POST", "page-api/*/attachments", KXServerRouter::Token, KXServerRouter::RawBody,
               [this](KXServerRequest& request, KXServerReply& reply) {
        const std::string& sBytes = request.http.body;
        if (m_store.tooLarge(sBytes.size())) {
            reply.status = 413;
            reply.body = KXServerReply::failedEnvelope(KXNoteError::BadRequest, m_store.tooLargeMessage().c_str());
            return;
        }
        // The type comes from the bytes themselves, so a Content-Type header sent by the client
        // plays no part.
        if (KXNoteAttachmentStore::imageType(sBytes).empty()) {
            reply.body = KXServerReply::failedEnvelope(KXNoteError::BadRequest,
                                                       "only PNG, JPEG, GIF and WebP images can be attached");
            return;
        }
        KXJsonWriter json = KXServerReply::successWriter();
        reply.finish(m_store.add(request.user, request.ids[0], sBytes, json), json);
    });
    router.add("GET", "attachments/*", KXServerRouter::Token, KXServerRouter::NoBody,
               [this](KXServerRequest& request, KXServerReply& reply) {
        KXNoteAttachmentStore::Attachment attachment;
        const int nCode = m_store.read(request.user, request.ids[0], attachment);
        if (nCode != KXNoteError::Ok) {
            reply.fail(nCode, 404);
            return;
        }
        reply.contentType = attachment.contentType;
        reply.body = std::move(attachment.content);
    });
}
