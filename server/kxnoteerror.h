#ifndef KXNOTEERROR_H
#define KXNOTEERROR_H

// The errCodes of the service's "failed" envelopes; the module turns them into messages.
namespace KXNoteError {

enum Code {
    Ok = 0,
    BadName = 40000,        // empty, blank, too long or holds '/' or control characters
    BadTokenInBody = 40001, // a "token" field in a body that is not the caller's token
    BadRequest = 40002,     // malformed body, query or field, missing field
    NotFound = 40004,       // no such id, or not the caller's
    NotEmpty = 40005,       // folder still holds folders or notes
    ReadOnly = 40007,       // the page is shared read-only with the caller
    NameClash = 40009,      // the parent already holds that name, or cannot hold the item
    StaleVersion = 40010,   // page save against an older version
    Internal = 50000,       // storage failure or outage; nothing was stored (HTTP 503)
    Busy = 50001            // the service holds as many bodies as it takes; nothing was read (HTTP 503)
};

// A short English message for the envelope's "message".
const char* message(int nCode);

} // namespace KXNoteError

#endif
