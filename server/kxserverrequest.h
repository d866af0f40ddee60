#ifndef KXSERVERREQUEST_H
#define KXSERVERREQUEST_H

#include "server/kxnoterows.h"
#include "server/kxservertext.h"

#include <string>
#include <vector>

namespace httplib {
struct Request;
}

// What a handler gets: the raw request, the decoded path ids, the query and form
// fields, and the caller (for routes that need a token).
struct KXServerRequest {
    const httplib::Request& http;
    std::vector<std::string> ids;
    KXServerText::Params params;
    KXNoteUser user;

    // A field of the query or body; empty when absent.
    std::string param(const char* sName) const
    {
        const auto it = params.find(sName);
        return it == params.end() ? std::string() : it->second;
    }
    bool hasParam(const char* sName) const { return params.count(sName) != 0; }
};

#endif
