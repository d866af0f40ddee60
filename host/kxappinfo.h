#ifndef KXAPPINFO_H
#define KXAPPINFO_H

#include "host/kxnotehost_global.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

// Application information and settings of the host.
//
// Values come from an INI file whose path is $KXNOTE_CONFIG (default: the user's
// config directory, "kxnote/kxnote.ini"); each type can be overridden by an
// environment variable. The README lists every key.
class KXNOTEHOST_EXPORT kxAppInfo
{
public:
    enum KXAppInfoType {
        ImageDir = 8,        // directory holding "loading.gif"
        AppCode = 14,        // application code of the token request
        SignKey = 15,        // signing value of the token request (no built-in value)
        BaseUrl = 25,        // base address of the note service, ending in '/'
        EditorBase = 26,     // base address of the note page editor, ending in '/'
        Language = 27,       // interface language: "EN" or "ZH"
        // Settings of this host layer (not part of the original numbering).
        TokenTimeout = 100,  // seconds the interface-thread token fetch may wait (10)
        RequestTimeout = 101,// seconds a worker request may wait (60)
        LoaderPause = 102,   // milliseconds between two folder requests of the loader (100)
        LogTarget = 103,     // "file", "stderr" or "none"
        LogFile = 104,       // log file path (default: the user's data directory)
        EventFile = 105,     // usage-event file path; empty: events are kept in memory only
        CaFile = 106,        // extra CA certificate (PEM) trusted for HTTPS; empty: system store
        MaxListBytes = 107,  // bytes one list answer may have (32 MiB)
        MaxListItems = 108,  // items one listing may bring, over all its pages (100000)
        MaxTreeFolders = 109,// folders one tree walk may bring (100000)
        MaxTreeDepth = 110,  // levels below the root a tree walk goes (64)
        Theme = 120          // "auto" (follow the system palette), "light" or "dark"
    };

    kxAppInfo();

    // The text for a type; an empty text for unknown types.
    QString appInfo(int type) const;
    // Changes a value for this process (tests, the demo's language switch).
    void setAppInfo(int type, const QString& value);
    // Drops a value set with setAppInfo, so the file and environment apply again.
    void clearAppInfo(int type);
    // Forgets cached values so the file and environment are read again.
    void reload();

    // The settings file in use.
    static QString configPath();

    // Where each known type is read from, in table order.
    struct SettingKey
    {
        int type;
        QString iniKey;
        QString envName;
    };
    static QList<SettingKey> settingKeys();

private:
    QString valueLocked(int type) const;
    QString resolveLocked(int type) const;
    void loadFileLocked() const;

    mutable QMutex m_mutex;
    mutable QHash<int, QString> m_cache;
    mutable QHash<int, QString> m_fileValues;
    mutable bool m_fileLoaded = false;
    QHash<int, QString> m_overrides;
};

#endif
