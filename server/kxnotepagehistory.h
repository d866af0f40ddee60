#ifndef KXNOTEPAGEHISTORY_H
#define KXNOTEPAGEHISTORY_H

#include <cstdint>
#include <string>

class KXResponseCache;
class KXSqlConnection;

// The earlier texts of a page, kept inside the transaction that replaces them: every save
// keeps the text it replaces as a version with its author and time, except that saves
// by one person within the merge window of the first of them make one version (its last
// text). Closing the open version (a restore, a move to the bin, the end of a share, the
// end of a live editing session) makes the next save keep it. The newest version is kept
// whole, the older ones as deltas from the next newer one (a whole one every WholeEvery
// numbers, so a version is rebuilt from a short chain). Retention drops the oldest: a
// version goes once it is both older than the age kept and not among the last count kept.
class KXNotePageHistory
{
public:
    // The service's rules; a note may have its own retention (setRetention).
    struct Rules {
        int64_t mergeMs = 10 * 60 * 1000;
        int64_t keepCount = 100;
        int64_t keepDays = 30;
    };
    static const int64_t WholeEvery = 64;
    static const int64_t MaxKeepCount = 100000;
    static const int64_t MaxKeepDays = 36500;

    // The page's text as stored, which a save is about to replace.
    struct Text {
        std::string pageId;
        std::string title;
        std::string body;
        std::string authorId;
        int64_t savedAt = 0;
    };

    // Before sSaverId replaces the page's text at nNow (sNewTitle, sNewBody): keeps the
    // text replaced as a version unless the save goes on with its open version. bKeep
    // keeps it in any case (a restore). Nothing is kept when the text does not change.
    static bool beforeSave(KXSqlConnection& connection, const Text& replaced, const std::string& sNewTitle,
                           const std::string& sNewBody, const std::string& sSaverId, int64_t nNow,
                           const Rules& rules, bool bKeep);
    // Ends the page's open version: the next save keeps the text it replaces. A move to
    // the bin and the end of a share call this; so will the end of a live editing
    // session once pages are edited live.
    static bool closeVersion(KXSqlConnection& connection, const std::string& sPageId);
    // Every version of the page, for good (its note is deleted for good).
    static bool forget(KXSqlConnection& connection, const std::string& sPageId);

    // A kept version's title and body; false when the page has no such version (or its
    // rows do not rebuild, see bBroken). pWholeTexts, when given, keeps the texts of
    // whole versions read (a whole version stays as it is until it goes): the versions
    // around one share them.
    static bool readVersion(KXSqlConnection& connection, const std::string& sPageId, int64_t nNumber,
                            std::string& sTitle, std::string& sBody, bool& bBroken,
                            KXResponseCache* pWholeTexts = nullptr);

    // The page's retention: its own count and age, or the service's where it has none.
    static bool retention(KXSqlConnection& connection, const std::string& sPageId, const Rules& rules,
                          int64_t& nKeepCount, int64_t& nKeepDays);
    // Sets the page's own retention and drops what it no longer keeps.
    static bool setRetention(KXSqlConnection& connection, const std::string& sPageId, int64_t nKeepCount,
                             int64_t nKeepDays, int64_t nNow, const Rules& rules);

private:
    static bool keep(KXSqlConnection& connection, const Text& replaced, int64_t nNumber);
    static bool prune(KXSqlConnection& connection, const std::string& sPageId, int64_t nNow, const Rules& rules);
};

#endif
