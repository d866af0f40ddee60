#ifndef KXTESTSUPPORT_H
#define KXTESTSUPPORT_H

#include <QString>

namespace KXTestSupport {
// Directory of the fixture files shipped with the tests.
QString fixtureDir();
}

#endif
