#ifndef KXFUZZREQUEST_H
#define KXFUZZREQUEST_H

#include <functional>
#include <map>
#include <string>

// The request form of the service fuzz target and its corpus: the first line is
// "METHOD target" (target without the leading '/'; "!METHOD" sends no token), the rest
// after the line break is the body. "{name}" in the target or body stands for a value
// of the running service (ids, the token's signing values), so inputs captured from
// one service keep addressing real rows of another.
namespace KXFuzzRequest {

struct Request {
    std::string method;
    std::string target;
    std::string body;
    bool bToken = true;
};

using Values = std::map<std::string, std::string>;
// Sends a request to the service; the HTTP status, the answer in sAnswer.
using Send = std::function<int(const Request& request, const std::string& sToken, std::string& sAnswer)>;

// False when there is no "METHOD target" line.
bool parse(const std::string& sText, Request& request);
std::string format(const Request& request);
// Every "{name}" of values replaced by its value.
std::string substitute(const std::string& sText, const Values& values);
Request substitute(const Request& request, const Values& values);

// Logs alice and bob in and reads the values the placeholders stand for: token, root,
// folder, note, page, version (of the page), sharedpage, trash, bobtoken, bobroot,
// appCode, now, sign.
bool discover(const Send& send, const std::string& sAppCode, const std::string& sSignKey, Values& values);

} // namespace KXFuzzRequest

#endif
