#ifndef KXNOTEPAGEEDITOR_H
#define KXNOTEPAGEEDITOR_H

#include <string>

class KXNotePageStore;
class KXServerRouter;

// The note page editor for the embedded web view: GET /page/<id> serves an HTML shell
// (no note data) that loads the bundled editor from /page-assets/, and /page-api/<id>
// reads and saves the page with the token the host hands to kxNoteSetToken(token, readOnly).
class KXNotePageEditor
{
public:
    explicit KXNotePageEditor(KXNotePageStore& store) : m_store(store) {}

    void registerRoutes(KXServerRouter& router);

    // The shell with its per-answer script nonce filled in.
    static std::string html(const std::string& sNonce);

private:
    KXNotePageStore& m_store;
};

#endif
