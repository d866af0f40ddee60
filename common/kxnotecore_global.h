/*
 * Exports marked symbols when building the library, imports them otherwise.
 */
#ifndef KXNOTECORE_GLOBAL_H
#define KXNOTECORE_GLOBAL_H

#include <QtCore/qglobal.h>

#if defined(KXNOTECORE_LIBRARY)
#define KXNOTECORE_EXPORT Q_DECL_EXPORT
#else
#define KXNOTECORE_EXPORT Q_DECL_IMPORT
#endif

#endif
