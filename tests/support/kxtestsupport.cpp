#include "kxtestsupport.h"

QString KXTestSupport::fixtureDir()
{
    return QStringLiteral(KX_FIXTURE_DIR);
}
