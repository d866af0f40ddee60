#ifndef KXJSONKEYCHECK_H
#define KXJSONKEYCHECK_H

#include <string_view>

// Whether a JSON text may go to Qt's JSON reader: no member name holds a NUL character
// and no object names a member twice, at any depth. Qt 5.15's reader loses memory on
// such texts (a name repeated with containers as values) and keeps one of the repeats
// silently, so {"errCode":0,"errCode":401} would read as whichever it kept. Qt-free: the
// module checks the service's answers with it, the service the page editor's bodies.
// Texts that are no JSON at all may pass; the reader refuses those itself.
namespace KXJsonKeyCheck {

// Deeper nesting than Qt's reader takes is refused here as well.
constexpr int MaxDepth = 1024;

bool isSafe(std::string_view sText);

} // namespace KXJsonKeyCheck

#endif
