#ifndef KXNOTERESULTCODES_H
#define KXNOTERESULTCODES_H

#include "host/kxnotehttpsservice.h"

// The result codes a request of the note service ends with. They travel as a plain
// int (the request functions, cmdFinished), where the paged lists, the search and the
// unread state put their total on success; inside the module they are compared by
// these names. Three sources share the one int: the transport, the envelope check of
// the answer, and the service's own "errCode".
namespace KXNoteResult {

using Transport = KXNoteHttpsService::Result;

// What the envelope check of an answer gives (and a request that sent nothing).
enum class Envelope : int {
    Success = 0,
    Invalid = -1,        // an empty argument (nothing sent), or no enveloped JSON object
    UnknownStatus = 6    // "status" was neither "SUCCESS" nor "failed"
};

// The note service's "errCode" of a failed answer, as far as the module tells them apart.
enum class ServiceError : int {
    FileName = 40000,
    SignIn = 40001,
    Rejected = 40002,           // a malformed or refused request
    ListOutdated = 40003,       // sign-in failed; the list must be loaded again
    DataNotExist = 40004,
    FolderNotEmpty = 40005,
    FolderName = 40009,
    SignInRangeFirst = 40013,   // 40013 to 40017: sign-in failed
    SignInRangeLast = 40017,
    SignInOther = 49999,
    Storage = 50000             // nothing was stored
};

constexpr int code(Transport result) { return KXNoteHttpsService::code(result); }
constexpr int code(Envelope result) { return static_cast<int>(result); }
constexpr int code(ServiceError error) { return static_cast<int>(error); }

// The transport delivered an answer text.
constexpr bool answered(int res) { return res == code(Transport::Ok); }
// A request that reports no total succeeded.
constexpr bool succeeded(int res) { return res == code(Envelope::Success); }
// The service could not be asked, or could not answer now: nothing was refused, and the
// same request may succeed later (the lists ask again by themselves).
constexpr bool isOutage(int res)
{
    return res == code(Transport::ConnectionRefused) || res == code(Transport::TimedOut)
           || res == code(Transport::NetworkError) || res == code(Transport::Unavailable);
}

} // namespace KXNoteResult

#endif
