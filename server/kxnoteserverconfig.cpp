/*
 * Collects the service's settings from the command line, the environment and an INI file, and
 * checks numbers against fixed ranges. parseArguments() has to run first: it notes which of the
 * attachment, depth and history settings were given, and loadSecrets() and loadVersionRules()
 * leave those alone. For the rest an environment value, where there is one, beats the file, and
 * limits set nowhere keep the value they had. A failure puts a text in sError; fields set before
 * it stay changed.
 */
#include "server/kxnoteserverconfig.h"

#include "server/kxservertext.h"
#include "server/kxsqlconnection.h"

#include <QFileInfo>
#include <QSettings>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <functional>
#include <map>

namespace {

// An unset variable and an empty one look the same to callers, so an empty KXNOTE_APP_CODE does
// not blank a value from the file.
std::string envValue(const char* sName)
{
    const char* sValue = std::getenv(sName);
    return sValue ? std::string(sValue) : std::string();
}

// Both ends of the range are allowed. On false nValue may already hold the refused number, so
// callers read into a scratch variable and copy it to a setting after the check.
bool readInt(const std::string& sText, int64_t nMin, int64_t nMax, int64_t& nValue)
{
    return KXServerText::toInt64(sText, nValue) && nValue >= nMin && nValue <= nMax;
}

// Uploads are held in memory while they are checked; a gigabyte is plenty for a note.
const int64_t maxAttachmentLimit = 1024LL * 1024 * 1024;
// Deeper than the tree walk of the service's queries goes.
const int64_t maxFolderDepthLimit = 10000;

// The settings of a page's history, in the order of KXNoteServerConfig::m_versionGiven.
struct VersionSetting {
    const char* option;
    const char* iniKey;
    const char* env;
    int64_t min;
    int64_t max;
    // The typed number is multiplied by this when stored: 600 seconds with scale 1000 become
    // 600000 milliseconds. min and max are in the typed unit and are checked before.
    int64_t scale;  // the setting's unit in the rule's
    // A pointer to member, so that one piece of code can write different fields of versionRules,
    // as versionRules.*(rule).
    int64_t KXNotePageHistory::Rules::*rule;
};

// A row's position is also its index into m_versionGiven, both in parseArguments() and in
// loadVersionRules(). A new row needs a slot there; its option, file key and environment variable
// then work without further code, while usage() has to be extended by hand.
const VersionSetting versionSettings[] = {
    {"--version-merge-seconds", "service/versionMergeSeconds", "KXNOTE_VERSION_MERGE_SECONDS", 0, 24 * 3600, 1000,
     &KXNotePageHistory::Rules::mergeMs},
    {"--version-keep-count", "service/versionKeepCount", "KXNOTE_VERSION_KEEP_COUNT", 1,
     KXNotePageHistory::MaxKeepCount, 1, &KXNotePageHistory::Rules::keepCount},
    {"--version-keep-days", "service/versionKeepDays", "KXNOTE_VERSION_KEEP_DAYS", 0, KXNotePageHistory::MaxKeepDays,
     1, &KXNotePageHistory::Rules::keepDays},
};

} // namespace

const char* KXNoteServerConfig::usage()
{
    // Option names and defaults are plain text here, not taken from the fields or tables, so a
    // change to either has to be repeated in this text.
    return "usage: kxnote-server [options]\n"
           "  --listen ADDR        address to listen on (default 127.0.0.1)\n"
           "  --port N             port (default 8760; 0 picks a free one and prints it)\n"
           "  --data DIR           data directory (default ~/.local/share/kxnote-server)\n"
           "  --db ADDRESS         keep the data in PostgreSQL instead, e.g.\n"
           "                       postgresql://user@host:5432/dbname (or service/database)\n"
           "  --config FILE        INI file with service/appCode and service/signKey\n"
           "                       (default $KXNOTE_CONFIG; KXNOTE_APP_CODE and KXNOTE_SIGN_KEY win)\n"
           "  --token-ttl SECONDS  lifetime of access tokens (default 604800)\n"
           "  --seed demo          add the demo users alice and bob with notes, shares and trash\n"
           "  --seed large N       add N notes in a deep folder tree of alice\n"
           "  --seed folders N     add N empty folders of alice, ten below each\n"
           "  --cert FILE --key FILE  serve HTTPS with this certificate and key (PEM)\n"
           "  --attachment-limit BYTES  largest image a page may attach (default 20971520, 20 MiB)\n"
           "  --threads N          worker threads (default 16)\n"
           "  --max-connections N  open connections at most (default 1024)\n"
           "  --max-connections-per-address N  from one client address (default 256)\n"
           "  --idle-timeout S     an idle connection closes after S seconds (default 5)\n"
           "  --header-timeout S   a request's headers must arrive within S seconds (default 10)\n"
           "  --body-timeout S     a request's body must arrive within S seconds (default 30)\n"
           "  --max-header-bytes N request line and headers at most N bytes (default 16384)\n"
           "  --max-headers N      at most N header lines (default 100)\n"
           "  --max-body-bytes-in-flight N  bytes of request bodies held at once (default 268435456)\n"
           "  --max-uploads-per-account N   image uploads of one account at once (default 4)\n"
           "  --max-folder-depth N levels below the root a folder may lie at (default 64, or tree/maxDepth)\n"
           "  --cache-bytes N      answer cache size in bytes (default 67108864; 0 turns it off)\n"
           "  --version-merge-seconds S  saves of one person within S seconds of the first\n"
           "                       make one version of a page (default 600; 0: every save)\n"
           "  --version-keep-count N  each page keeps at least its last N versions (default 100)\n"
           "  --version-keep-days D   and every version of the last D days (default 30)\n"
           "  --verbose            log every request (method, path, status) to stderr\n"
           "  --help               this text\n";
}

std::string KXNoteServerConfig::defaultDataDir()
{
    // The first base that is set wins: XDG_DATA_HOME=/srv/x gives /srv/x/kxnote-server,
    // HOME=/home/u alone gives /home/u/.local/share/kxnote-server, and with neither it is
    // ./kxnote-server, relative to the working directory.
    const std::string sXdg = envValue("XDG_DATA_HOME");
    if (!sXdg.empty())
        return sXdg + "/kxnote-server";
    const std::string sHome = envValue("HOME");
    return (sHome.empty() ? std::string(".") : sHome + "/.local/share") + "/kxnote-server";
}

KXNoteServerConfig::ParseResult KXNoteServerConfig::parseArguments(int argc, char** argv, std::string& sError)
{
    using Setter = std::function<bool(const std::string&)>;
    int64_t nValue = 0;
    // A setter stores its value and returns whether it was acceptable. The numeric ones end in ",
    // true" because an assignment of 0 would itself count as false, and --port 0 would be refused.
    // Most text setters store first and check after: a refused value stays in the field, but
    // parsing ends with Invalid.
    const std::map<std::string, Setter> options = {
        {"--listen", [&](const std::string& s) { listen = s; return !s.empty(); }},
        {"--port", [&](const std::string& s) { return readInt(s, 0, 65535, nValue) && (port = int(nValue), true); }},
        {"--data", [&](const std::string& s) { dataDir = s; return !s.empty(); }},
        {"--db", [&](const std::string& s) { database = s; return KXSqlConnection::isServerAddress(s); }},
        {"--config", [&](const std::string& s) { configFile = s; return !s.empty(); }},
        {"--token-ttl", [&](const std::string& s) {
             return readInt(s, 1, 10LL * 365 * 24 * 3600, nValue) && (tokenTtlSeconds = nValue, true); }},
        {"--cert", [&](const std::string& s) { certFile = s; return !s.empty(); }},
        {"--key", [&](const std::string& s) { keyFile = s; return !s.empty(); }},
        {"--attachment-limit", [&](const std::string& s) {
             // The Given flag keeps loadSecrets() from replacing this number with one from the
             // environment or the file. Comparing with the default would not do, as a user may ask
             // for exactly the default.
             return readInt(s, 1, maxAttachmentLimit, nValue)
                    && (attachmentMaxBytes = uint64_t(nValue), attachmentLimitGiven = true); }},
        {"--threads", [&](const std::string& s) { return readInt(s, 2, 256, nValue) && (threads = int(nValue), true); }},
        {"--max-connections", [&](const std::string& s) {
             return readInt(s, 1, 65536, nValue) && (limits.maxConnections = int(nValue), true); }},
        {"--max-connections-per-address", [&](const std::string& s) {
             return readInt(s, 1, 65536, nValue) && (limits.maxConnectionsPerAddress = int(nValue), true); }},
        {"--idle-timeout", [&](const std::string& s) {
             // Typed in seconds, kept in milliseconds; the cap of 3600 makes at most 3600000,
             // which fits an int.
             return readInt(s, 1, 3600, nValue) && (limits.idleTimeoutMs = int(nValue * 1000), true); }},
        {"--header-timeout", [&](const std::string& s) {
             return readInt(s, 1, 3600, nValue) && (limits.headerTimeoutMs = int(nValue * 1000), true); }},
        {"--body-timeout", [&](const std::string& s) {
             return readInt(s, 1, 3600, nValue) && (limits.bodyTimeoutMs = int(nValue * 1000), true); }},
        {"--max-header-bytes", [&](const std::string& s) {
             return readInt(s, 1024, 1024 * 1024, nValue) && (limits.maxHeaderBytes = size_t(nValue), true); }},
        {"--max-headers", [&](const std::string& s) {
             return readInt(s, 8, 10000, nValue) && (limits.maxHeaderCount = int(nValue), true); }},
        {"--max-body-bytes-in-flight", [&](const std::string& s) {
             return readInt(s, 1024 * 1024, int64_t(1) << 40, nValue)
                    && (limits.maxBodyBytesInFlight = size_t(nValue), true); }},
        {"--max-folder-depth", [&](const std::string& s) {
             return readInt(s, 1, maxFolderDepthLimit, nValue) && (maxFolderDepth = int(nValue), maxFolderDepthGiven = true); }},
        {"--max-uploads-per-account", [&](const std::string& s) {
             return readInt(s, 1, 10000, nValue) && (uploadsPerAccount = int(nValue), true); }},
        {"--cache-bytes", [&](const std::string& s) {
             return readInt(s, 0, int64_t(1) << 40, nValue) && (cacheBytes = size_t(nValue), true); }},
    };
    for (int i = 1; i < argc; ++i) {
        const std::string sArg = argv[i];
        // Help ends parsing at once: later arguments are not looked at, though a bad one before it
        // has already returned Invalid.
        if (sArg == "--help" || sArg == "-h")
            return ShowHelp;
        const auto version = std::find_if(std::begin(versionSettings), std::end(versionSettings),
                                          [&](const VersionSetting& setting) { return sArg == setting.option; });
        if (version != std::end(versionSettings)) {
            // The test against argc comes first and keeps ++i from stepping past the last
            // argument. The history options are handled here because the options map does not hold
            // them.
            if (i + 1 >= argc || !readInt(argv[++i], version->min, version->max, nValue)) {
                sError = "bad or missing value for " + sArg;
                return Invalid;
            }
            versionRules.*(version->rule) = nValue * version->scale;
            m_versionGiven[version - std::begin(versionSettings)] = true;
            continue;
        }
        if (sArg == "--verbose") {
            verbose = true;
            continue;
        }
        if (sArg == "--seed") {
            seed = (i + 1 < argc) ? argv[++i] : "";
            // The count is peeked at with i + 1 and stepped over once it has passed: for --seed
            // large 5000, i stands on "large", seedCount becomes 5000 and ++i skips the number.
            // Without a number from 1 to 10000000, "large" falls to the branch below and is
            // refused, as it is not "demo".
            if ((seed == "large" || seed == "folders") && i + 1 < argc && readInt(argv[i + 1], 1, 10000000, nValue)) {
                seedCount = int(nValue);
                ++i;
            } else if (seed != "demo") {
                sError = "--seed takes 'demo', 'large N' or 'folders N'";
                return Invalid;
            }
            continue;
        }
        const auto it = options.find(sArg);
        if (it == options.end()) {
            sError = "unknown option " + sArg;
            return Invalid;
        }
        if (i + 1 >= argc || !it->second(argv[++i])) {
            sError = "bad or missing value for " + sArg;
            return Invalid;
        }
    }
    // Differing empty() results mean that just one of the pair was given; both or neither pass.
    if (certFile.empty() != keyFile.empty()) {
        sError = "--cert and --key go together";
        return Invalid;
    }
    if (dataDir.empty())
        dataDir = defaultDataDir();
    return Run;
}

bool KXNoteServerConfig::loadSecrets(std::string& sError)
{
    // --config replaces KXNOTE_CONFIG altogether; the two files are not merged.
    std::string sFile = configFile.empty() ? envValue("KXNOTE_CONFIG") : configFile;
    std::string sLimit, sDepth;
    // A file named with --config must be readable. One named by the environment may be absent: it
    // is skipped, and the code and key then have to come from their own variables.
    if (!configFile.empty() && !QFileInfo(QString::fromStdString(sFile)).isReadable()) {
        sError = "cannot read the settings file " + sFile;
        return false;
    }
    if (!sFile.empty() && QFileInfo(QString::fromStdString(sFile)).isReadable()) {
        QSettings settings(QString::fromStdString(sFile), QSettings::IniFormat);
        // A key absent from the file reads as an empty string and still overwrites the field; the
        // check near the end refuses what is empty by then.
        appCode = settings.value(QStringLiteral("service/appCode")).toString().toStdString();
        signKey = settings.value(QStringLiteral("service/signKey")).toString().toStdString();
        sLimit = settings.value(QStringLiteral("service/attachmentLimit")).toString().toStdString();
        sDepth = settings.value(QStringLiteral("tree/maxDepth")).toString().toStdString();
        const std::string sDatabase = settings.value(QStringLiteral("service/database")).toString().toStdString();
        // --db wins, and the file's address is then not even checked. If both are empty, database
        // stays empty and KXNoteServer::open() uses dataDir.
        if (database.empty() && !sDatabase.empty()) {
            if (!KXSqlConnection::isServerAddress(sDatabase)) {
                sError = "service/database in " + sFile + " is not a postgresql:// address";
                return false;
            }
            database = sDatabase;
        }
    }
    // The text is replaced before it is parsed, so a bad number in the file goes unnoticed when
    // the environment supplies a good one.
    if (!envValue("KXNOTE_ATTACHMENT_LIMIT").empty())
        sLimit = envValue("KXNOTE_ATTACHMENT_LIMIT");
    int64_t nLimit = 0;
    if (!attachmentLimitGiven && !sLimit.empty()) {
        if (!readInt(sLimit, 1, maxAttachmentLimit, nLimit)) {
            sError = "service/attachmentLimit (KXNOTE_ATTACHMENT_LIMIT) must be a number of bytes from 1 to "
                     + std::to_string(maxAttachmentLimit);
            return false;
        }
        attachmentMaxBytes = uint64_t(nLimit);
    }
    // The depth follows the same order: --max-folder-depth, then the environment, then the file.
    // With 100 in the file and 80 in the environment, maxFolderDepth becomes 80.
    if (!envValue("KXNOTE_MAX_TREE_DEPTH").empty())
        sDepth = envValue("KXNOTE_MAX_TREE_DEPTH");
    int64_t nDepth = 0;
    if (!maxFolderDepthGiven && !sDepth.empty()) {
        if (!readInt(sDepth, 1, maxFolderDepthLimit, nDepth)) {
            sError = "tree/maxDepth (KXNOTE_MAX_TREE_DEPTH) must be a number of levels from 1 to "
                     + std::to_string(maxFolderDepthLimit);
            return false;
        }
        maxFolderDepth = int(nDepth);
    }
    if (!loadVersionRules(sFile, sError))
        return false;
    // Read after the file and applied one by one, so signKey may come from the environment while
    // appCode stays as the file has it.
    const std::string sEnvCode = envValue("KXNOTE_APP_CODE");
    const std::string sEnvKey = envValue("KXNOTE_SIGN_KEY");
    if (!sEnvCode.empty())
        appCode = sEnvCode;
    if (!sEnvKey.empty())
        signKey = sEnvKey;
    // The message names the first of the two that is empty. KXNoteServer::open() needs both as
    // well.
    if (appCode.empty() || signKey.empty()) {
        sError = std::string("no ") + (appCode.empty() ? "application code" : "signing value")
                 + " configured: set service/appCode and service/signKey in the settings file"
                   " (--config or $KXNOTE_CONFIG) or KXNOTE_APP_CODE and KXNOTE_SIGN_KEY";
        return false;
    }
    return true;
}

bool KXNoteServerConfig::loadVersionRules(const std::string& sFile, std::string& sError)
{
    // Stays null when there is no readable file; the environment is still consulted then.
    std::unique_ptr<QSettings> settings;
    if (!sFile.empty() && QFileInfo(QString::fromStdString(sFile)).isReadable())
        settings = std::make_unique<QSettings>(QString::fromStdString(sFile), QSettings::IniFormat);
    for (size_t i = 0; i < std::size(versionSettings); ++i) {
        const VersionSetting& setting = versionSettings[i];
        std::string sValue = envValue(setting.env);
        if (sValue.empty() && settings)
            sValue = settings->value(QString::fromLatin1(setting.iniKey)).toString().toStdString();
        // A setting given on the command line is passed over before the range check, so a bad
        // value for it elsewhere does not make loading fail.
        if (m_versionGiven[i] || sValue.empty())
            continue;
        int64_t nValue = 0;
        if (!readInt(sValue, setting.min, setting.max, nValue)) {
            sError = std::string(setting.iniKey) + " (" + setting.env + ") must be a number from "
                     + std::to_string(setting.min) + " to " + std::to_string(setting.max);
            return false;
        }
        // Stored in the rule's unit, as parseArguments() does: KXNOTE_VERSION_MERGE_SECONDS=60
        // sets mergeMs to 60000.
        versionRules.*(setting.rule) = nValue * setting.scale;
    }
    return true;
}
