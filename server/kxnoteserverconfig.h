#ifndef KXNOTESERVERCONFIG_H
#define KXNOTESERVERCONFIG_H

#include "server/kxhttptransport.h"
#include "server/kxnotepagehistory.h"

#include <cstdint>
#include <string>

// The service's settings: command line, then the INI file (--config, else $KXNOTE_CONFIG;
// keys service/appCode and service/signKey, as the module reads them), then the
// environment (KXNOTE_APP_CODE, KXNOTE_SIGN_KEY win). The secrets never reach a log.
struct KXNoteServerConfig {
    enum ParseResult { Run, ShowHelp, Invalid };

    std::string listen = "127.0.0.1";
    int port = 8760;
    std::string dataDir;
    // A postgresql:// address (--db, else service/database); empty: the SQLite file in dataDir.
    std::string database;
    std::string configFile;
    int64_t tokenTtlSeconds = 7 * 24 * 3600;
    std::string seed;  // "", "demo", "large" or "folders"
    int seedCount = 0;
    std::string certFile;
    std::string keyFile;
    int threads = 16;
    KXHttpTransport::Limits limits;
    size_t cacheBytes = 64 * 1024 * 1024;
    bool verbose = false;
    // Largest image a page may attach (--attachment-limit, service/attachmentLimit,
    // KXNOTE_ATTACHMENT_LIMIT; bytes).
    uint64_t attachmentMaxBytes = 20 * 1024 * 1024;
    bool attachmentLimitGiven = false;
    // Image uploads one account may have under way at once (--max-uploads-per-account).
    int uploadsPerAccount = 4;
    // Levels below the root a folder may be made or moved to (--max-folder-depth, else
    // tree/maxDepth of the INI file or KXNOTE_MAX_TREE_DEPTH, as the module reads it).
    int maxFolderDepth = 64;
    bool maxFolderDepthGiven = false;
    // What a page's history keeps (--version-merge-seconds, --version-keep-count,
    // --version-keep-days; service/versionMergeSeconds, service/versionKeepCount,
    // service/versionKeepDays; KXNOTE_VERSION_MERGE_SECONDS, KXNOTE_VERSION_KEEP_COUNT,
    // KXNOTE_VERSION_KEEP_DAYS).
    KXNotePageHistory::Rules versionRules;
    std::string appCode;
    std::string signKey;

    ParseResult parseArguments(int argc, char** argv, std::string& sError);
    // Reads the application code and signing value; false with a message when either is missing.
    bool loadSecrets(std::string& sError);
    bool useTls() const { return !certFile.empty(); }

    static std::string defaultDataDir();
    static const char* usage();

private:
    // Settings of the history given on the command line, which win over the file and
    // the environment.
    bool m_versionGiven[3] = {};
    bool loadVersionRules(const std::string& sFile, std::string& sError);
};

#endif
