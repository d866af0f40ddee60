#ifndef KXSERVERREPLY_H
#define KXSERVERREPLY_H

#include "kxjsonwriter.h"

#include <string>
#include <utility>
#include <vector>

// A handler's answer: status, body and headers, with the service's envelopes.
struct KXServerReply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;

    // A writer that already holds {"status":"SUCCESS","errCode":0,"data": ; the store
    // writes the data after it and finish() closes it.
    static KXJsonWriter successWriter();
    // Success with the writer's data when nCode is 0, else the failed envelope.
    void finish(int nCode, KXJsonWriter& json);
    void succeed();
    void fail(int nCode, int nHttpStatus = 200);

    static std::string failedEnvelope(int nCode, const char* sMessage);
};

#endif
