/*
 * Turns an errCode into its message by searching a constant table from the top, with a general
 * text for codes the table lacks.
 */
#include "server/kxnoteerror.h"

namespace {

struct Entry {
    int code;
    const char* message;
};

// The lookup compares codes, so the order of rows is free; a new code needs a row here to get its
// own text.
const Entry messages[] = {
    {KXNoteError::Ok, "ok"},
    {KXNoteError::BadName, "the name is empty, too long or contains '/' or control characters"},
    {KXNoteError::BadTokenInBody, "the token in the request body is not valid"},
    {KXNoteError::BadRequest, "malformed request or missing field"},
    {KXNoteError::NotFound, "no such item"},
    {KXNoteError::NotEmpty, "the folder is not empty"},
    {KXNoteError::ReadOnly, "the page is read-only for this user"},
    {KXNoteError::NameClash, "the folder already holds that name or cannot hold the item"},
    {KXNoteError::StaleVersion, "the page was changed meanwhile; reload it"},
    {KXNoteError::Internal, "the note storage is not available right now; nothing was changed"},
    {KXNoteError::Busy, "the service is busy; nothing was read, try again shortly"},
};

} // namespace

const char* KXNoteError::message(int nCode)
{
    for (const Entry& entry : messages) {
        if (entry.code == nCode)
            return entry.message;
    }
    // A code without a row ends here, so callers get a valid string literal and never null.
    return "request failed";
}
