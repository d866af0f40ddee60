#ifndef KXSERVERREPLY_H
#define KXSERVERREPLY_H

#include "server/kxjsonwriter.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

// A handler's answer: status, body and headers, with the service's envelopes.
struct KXServerReply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;
    // Set by the listener when this answer may leave in parts (status 200); a part is
    // sent as soon as it is handed over. False when the client is gone.
    std::function<bool(const std::string&)> stream;
    bool streamed = false;

    // Bytes an answer may grow to before it starts to leave in parts of StreamPartBytes.
    static const size_t StreamAfterBytes = 1024 * 1024;
    static const size_t StreamPartBytes = 64 * 1024;

    // A writer that already holds {"status":"SUCCESS","errCode":0,"data": ; the store
    // writes the data after it and finish() closes it.
    static KXJsonWriter successWriter();
    // Lets a long answer written into json leave while it is written (when the listener
    // allows it); the rest leaves with finish().
    void streamInto(KXJsonWriter& json) const;
    // Success with the writer's data when nCode is 0, else the failed envelope.
    void finish(int nCode, KXJsonWriter& json);
    void succeed();
    // A storage failure (Internal) and a busy service always answer HTTP 503 with
    // Retry-After, whatever nHttpStatus says: the client asks again, and a token stays good.
    void fail(int nCode, int nHttpStatus = 200);

    // Seconds a client waits after a 503 before it asks again.
    static const int RetryAfterSeconds = 2;
    static const char* retryAfter();

    static std::string failedEnvelope(int nCode, const char* sMessage);
};

#endif
