/*
 * Marks symbols as exported while building the library, imported elsewhere.
 */
#ifndef KXNOTEHOST_GLOBAL_H
#define KXNOTEHOST_GLOBAL_H

#include <QtCore/qglobal.h>

#if defined(KXNOTEHOST_LIBRARY)
#define KXNOTEHOST_EXPORT Q_DECL_EXPORT
#else
#define KXNOTEHOST_EXPORT Q_DECL_IMPORT
#endif

#endif
