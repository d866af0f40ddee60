/*
 * Keeps a page's earlier texts in page_versions and the state of its open version in page_history.
 * beforeSave() decides whether the text about to be replaced becomes a version; if so, keep()
 * stores it whole and turns the one before it into a delta, then prune() applies the retention.
 * readVersion() goes the other way, from the version asked for through newer ones to a whole text.
 * Several writes depend on each other and a failure is reported as false, so the caller has to
 * hold a transaction it can roll back.
 */
#include "server/kxnotepagehistory.h"

#include "server/kxhtmlsanitizer.h"
#include "server/kxnoterecordwriter.h"
#include "server/kxresponsecache.h"
#include "server/kxnoteversioncodec.h"
#include "server/kxsqlconnection.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

const int64_t kDayMs = 24LL * 3600 * 1000;
// The entries of a cache of whole texts never go stale (see readVersion).
const uint64_t kWholeTextGeneration = 0;
// A summary shows about this much text before a change, and reads this much after it.
const size_t kLeadBytes = 30;
const size_t kSummaryBytes = 400;

// The page's open version: when its first save was, whether it is closed, and the
// number the last kept version got.
struct OpenVersion {
    // False while the page has no row; the defaults below then give its first kept version number
    // 1.
    bool found = false;
    int64_t startedAt = 0;
    bool closed = false;
    int64_t lastNumber = 0;
};

// A page without a row is no failure: the result is true and open.found stays false.
bool loadOpen(KXSqlConnection& connection, const std::string& sPageId, OpenVersion& open)
{
    KXSqlStatement stmt = connection.prepare(
        "SELECT started_at, closed, last_number FROM page_history WHERE page_id = ?1");
    stmt.bind(1, sPageId);
    if (stmt.next()) {
        open.found = true;
        stmt.columns(open.startedAt, open.closed, open.lastNumber);
    }
    return !stmt.failed();
}

// The update names three columns and leaves keep_count and keep_days alone, so a page's own
// retention outlives its saves.
bool storeOpen(KXSqlConnection& connection, const std::string& sPageId, const OpenVersion& open)
{
    KXSqlStatement stmt = connection.prepare(
        "INSERT INTO page_history(page_id, started_at, closed, last_number) VALUES(?1, ?2, ?3, ?4)"
        " ON CONFLICT(page_id) DO UPDATE SET started_at = excluded.started_at, closed = excluded.closed,"
        " last_number = excluded.last_number");
    stmt.bind(1, sPageId).bind(2, open.startedAt).bind(3, open.closed ? 1 : 0).bind(4, open.lastNumber);
    return stmt.exec();
}

// sText from about kLeadBytes before nAt on, at a word's start ("…" where cut).
std::string fromShortlyBefore(const std::string& sText, size_t nAt)
{
    if (nAt <= kLeadBytes)
        return sText;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves forward past them to
    // a character's start.
    size_t nFrom = nAt - kLeadBytes;
    while (nFrom < sText.size() && (static_cast<unsigned char>(sText[nFrom]) & 0xc0) == 0x80)
        ++nFrom;
    // With the change at 50 the search starts at 20, and the text begins after the first space
    // found before 50. A space at or after the change is ignored, or the cut would drop the
    // changed word itself.
    const size_t nSpace = sText.find(' ', nFrom);
    if (nSpace != std::string::npos && nSpace < nAt)
        nFrom = nSpace + 1;
    return "\xe2\x80\xa6" + sText.substr(nFrom);
}

// What a version says in the list: the words it brought in against the version before
// it, after the few words before its first change (nothing when only markup changed or
// words went); the start of its text when it is the first.
std::string summaryOf(const std::string* pOlder, const std::string& sBody)
{
    // Preview texts are compared, not the stored bodies, so a change of markup alone finds nothing
    // new.
    const std::string sText = KXHtmlSanitizer::previewText(sBody);
    if (!pOlder)
        return KXNoteRecordWriter::oneLinePreview(sText, KXNoteRecordWriter::PreviewChars);
    size_t nPrefix = 0, nSuffix = 0;
    KXNoteVersionCodec::commonEnds(KXHtmlSanitizer::previewText(*pOlder), sText, nPrefix, nSuffix);
    // When 2 bytes match in front and 1 at the back of "a c", all 3 are accounted for and no words
    // came in. Past this test nPrefix is less than the text's size, so the index below is in
    // range.
    if (nPrefix + nSuffix >= sText.size())
        return std::string();
    // The change starts with the character its first byte belongs to.
    while (nPrefix > 0 && (static_cast<unsigned char>(sText[nPrefix]) & 0xc0) == 0x80)
        --nPrefix;
    // Twice the lead is taken so the final cut has room to look for a word. A change at 200 gives
    // nFrom 140 and stands at 60 in sAround; fromShortlyBefore() then cuts at 30 or later, which
    // also drops a character split at nFrom.
    const size_t nFrom = nPrefix > 2 * kLeadBytes ? nPrefix - 2 * kLeadBytes : 0;
    const std::string sAround = sText.substr(nFrom, nPrefix - nFrom + kSummaryBytes);
    return KXNoteRecordWriter::oneLinePreview(fromShortlyBefore(sAround, nPrefix - nFrom),
                                              KXNoteRecordWriter::PreviewChars);
}

// A version from the whole one the statement stands on (its content in column 3) and
// the deltas down to it.
bool rebuildFromWhole(const KXSqlStatement& stmt, const std::string& sPageId, int64_t nWhole,
                      const std::vector<std::string>& deltas, std::string& sText, KXResponseCache* pWholeTexts)
{
    if (!pWholeTexts)
        return KXNoteVersionCodec::rebuild(stmt.blob(3), deltas, sText);
    // The key holds the whole version's number, not that of the version asked for, so all versions
    // whose chains end there share one entry.
    const std::string sKey = "version\n" + sPageId + '\n' + std::to_string(nWhole);
    std::shared_ptr<const std::string> whole = pWholeTexts->find(sKey, kWholeTextGeneration);
    if (!whole) {
        std::string sWholeText;
        if (!KXNoteVersionCodec::decodeWhole(stmt.blob(3), sWholeText))
            return false;
        // The copy has to be made before sWholeText is moved into the cache. The shared pointer
        // also keeps this text alive for the rebuild, whatever the cache does with its entry.
        whole = std::make_shared<const std::string>(sWholeText);
        pWholeTexts->store(sKey, kWholeTextGeneration, std::move(sWholeText));
    }
    return KXNoteVersionCodec::rebuildFrom(*whole, deltas, sText);
}

} // namespace

bool KXNotePageHistory::beforeSave(KXSqlConnection& connection, const Text& replaced, const std::string& sNewTitle,
                                   const std::string& sNewBody, const std::string& sSaverId, int64_t nNow,
                                   const Rules& rules, bool bKeep)
{
    if (!bKeep && replaced.title == sNewTitle && replaced.body == sNewBody)
        return true;
    OpenVersion open;
    if (!loadOpen(connection, replaced.pageId, open))
        return false;
    // With no row yet, the open version is taken to have begun when the stored text was saved.
    if (!open.found)
        open.startedAt = replaced.savedAt;
    // The window runs from the version's first save, not its latest. With ten minutes and one
    // author, a text saved at 0 and replaced at minute 5 is not kept; the save at minute 12 keeps
    // the text of minute 5 and starts a new version.
    const bool bGoesOn =
        !bKeep && !open.closed && replaced.authorId == sSaverId && nNow - open.startedAt < rules.mergeMs;
    // Going on changes nothing in the row, so it is written just once, when it does not exist yet.
    if (bGoesOn)
        return open.found || storeOpen(connection, replaced.pageId, open);
    // A note that never held anything leaves nothing to keep.
    if (bKeep || !replaced.title.empty() || !replaced.body.empty()) {
        // Pruning comes after keeping, so the new version counts among those retained.
        if (!keep(connection, replaced, open.lastNumber + 1))
            return false;
        ++open.lastNumber;
        if (!prune(connection, replaced.pageId, nNow, rules))
            return false;
    }
    // The incoming text opens a new version. Unless closed were reset here, each later save that
    // changes the text would keep a version of its own.
    open.startedAt = nNow;
    open.closed = false;
    return storeOpen(connection, replaced.pageId, open);
}

bool KXNotePageHistory::keep(KXSqlConnection& connection, const Text& replaced, int64_t nNumber)
{
    const std::string sWhole = KXNoteVersionCodec::encodeWhole(replaced.body);
    // The newest kept version, whole until now: from here on a delta from this one.
    int64_t nPrevious = 0;
    std::string sBlob;
    {
        // The block ends the query before its row is updated below; sBlob holds the content beyond
        // it.
        KXSqlStatement newest = connection.prepare(
            "SELECT number, base, content FROM page_versions WHERE page_id = ?1 ORDER BY number DESC LIMIT 1");
        newest.bind(1, replaced.pageId);
        // A base of 0 marks a whole version. Otherwise nPrevious stays 0, no delta is made and the
        // summary is written as for a first version.
        if (newest.next() && newest.integer(1) == 0) {
            nPrevious = newest.integer(0);
            sBlob = newest.blob(2);
        } else if (newest.failed()) {
            return false;
        }
    }
    std::string sPrevious;
    const bool bPrevious = nPrevious > 0 && KXNoteVersionCodec::decodeWhole(sBlob, sPrevious);
    // Multiples of WholeEvery stay whole: keeping 64 turns 63 into a delta on 64, while keeping 65
    // leaves 64 as it is.
    if (bPrevious && nPrevious % WholeEvery != 0) {
        const std::string sDelta = KXNoteVersionCodec::encodeDelta(sPrevious, replaced.body, sBlob);
        KXSqlStatement update = connection.prepare(
            "UPDATE page_versions SET base = ?3, content = ?4 WHERE page_id = ?1 AND number = ?2");
        update.bind(1, replaced.pageId).bind(2, nPrevious).bind(3, nNumber).bindBlob(4, sDelta);
        // An empty delta skips the update, so the older version stays whole, and a chain that
        // reaches it ends there.
        if (!sDelta.empty() && !update.exec())
            return false;
    }
    KXSqlStatement insert = connection.prepare(
        "INSERT INTO page_versions(page_id, number, author_id, created_at, title, size, summary, base, content)"
        " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, 0, ?8)");
    // The version carries the author and time of the replaced text, not of the save that replaces
    // it, so retention counts its age from when it was written.
    insert.bind(1, replaced.pageId).bind(2, nNumber).bind(3, replaced.authorId).bind(4, replaced.savedAt)
        .bind(5, replaced.title).bind(6, static_cast<int64_t>(replaced.body.size()))
        .bind(7, summaryOf(bPrevious ? &sPrevious : nullptr, replaced.body)).bindBlob(8, sWhole);
    return insert.exec();
}

bool KXNotePageHistory::prune(KXSqlConnection& connection, const std::string& sPageId, int64_t nNow,
                              const Rules& rules)
{
    int64_t nKeepCount = 0, nKeepDays = 0;
    if (!retention(connection, sPageId, rules, nKeepCount, nKeepDays))
        return false;
    // Versions go from the oldest on only, so every delta keeps the newer one it needs.
    KXSqlStatement bounds = connection.prepare(
        "SELECT MAX(number), MIN(CASE WHEN created_at >= ?2 THEN number END) FROM page_versions WHERE page_id = ?1");
    bounds.bind(1, sPageId).bind(2, nNow - nKeepDays * kDayMs);
    // An aggregate without GROUP BY gives one row even for no versions, so no row means failure. A
    // page without versions shows as a null maximum.
    if (!bounds.next())
        return false;
    if (bounds.isNull(0))
        return true;
    // Versions below nCut go. With newest number 150 and 100 to keep, the cut is 51; if the oldest
    // version still within the age is 40, it drops to 40, and if that is 80, it stays at 51.
    int64_t nCut = bounds.integer(0) - nKeepCount + 1;
    if (!bounds.isNull(1))
        nCut = std::min(nCut, bounds.integer(1));
    KXSqlStatement drop = connection.prepare("DELETE FROM page_versions WHERE page_id = ?1 AND number < ?2");
    drop.bind(1, sPageId).bind(2, nCut);
    return drop.exec();
}

bool KXNotePageHistory::closeVersion(KXSqlConnection& connection, const std::string& sPageId)
{
    // A page without a row gets one already closed. Its start of 0 does not matter, since the next
    // save that changes the text keeps the old one and sets a new start. An existing row keeps its
    // number and retention.
    KXSqlStatement stmt = connection.prepare(
        "INSERT INTO page_history(page_id, started_at, closed, last_number) VALUES(?1, 0, 1, 0)"
        " ON CONFLICT(page_id) DO UPDATE SET closed = 1");
    stmt.bind(1, sPageId);
    return stmt.exec();
}

bool KXNotePageHistory::forget(KXSqlConnection& connection, const std::string& sPageId)
{
    KXSqlStatement versions = connection.prepare("DELETE FROM page_versions WHERE page_id = ?1");
    versions.bind(1, sPageId);
    // This row holds the last number and the page's own retention, so both go with the versions.
    KXSqlStatement history = connection.prepare("DELETE FROM page_history WHERE page_id = ?1");
    history.bind(1, sPageId);
    return versions.exec() && history.exec();
}

bool KXNotePageHistory::readVersion(KXSqlConnection& connection, const std::string& sPageId, int64_t nNumber,
                                    std::string& sTitle, std::string& sBody, bool& bBroken,
                                    KXResponseCache* pWholeTexts)
{
    bBroken = false;
    // The version and the newer ones up to the first whole one: a chain is never longer.
    KXSqlStatement stmt = connection.prepare(
        "SELECT number, base, title, content FROM page_versions WHERE page_id = ?1 AND number >= ?2"
        " ORDER BY number LIMIT ?3");
    stmt.bind(1, sPageId).bind(2, nNumber).bind(3, WholeEvery + 1);
    std::vector<std::string> deltas;
    int64_t nExpected = nNumber;
    while (stmt.next()) {
        // A first row with another number means the version does not exist, which is no damage. A
        // gap further on means that a delta's base is gone, and bBroken tells the two apart.
        if (stmt.integer(0) != nExpected) {
            bBroken = nExpected != nNumber;
            return false;
        }
        // The title comes from the first row, as the later ones belong to newer versions. It is
        // set even when the body then fails to rebuild.
        if (nExpected == nNumber)
            stmt.readText(2, sTitle);
        const int64_t nBase = stmt.integer(1);
        if (nBase == 0) {
            // Rows come oldest first, but deltas apply from the whole text downward. For version 5
            // with 7 whole, the deltas of 5 and 6 are turned round so that 6 is applied first.
            std::reverse(deltas.begin(), deltas.end());
            bBroken = !rebuildFromWhole(stmt, sPageId, nExpected, deltas, sBody, pWholeTexts);
            return !bBroken;
        }
        deltas.push_back(stmt.blob(3));
        nExpected = nBase;
    }
    // The rows ended before a whole version. Deltas already gathered mean a broken chain; none,
    // and no failure, mean that the version is not there.
    bBroken = !deltas.empty() || stmt.failed();
    return false;
}

bool KXNotePageHistory::retention(KXSqlConnection& connection, const std::string& sPageId, const Rules& rules,
                                  int64_t& nKeepCount, int64_t& nKeepDays)
{
    nKeepCount = rules.keepCount;
    nKeepDays = rules.keepDays;
    KXSqlStatement stmt = connection.prepare("SELECT keep_count, keep_days FROM page_history WHERE page_id = ?1");
    stmt.bind(1, sPageId);
    if (stmt.next()) {
        // Count and age fall back separately: a null in one column leaves the service's value for
        // that one alone.
        if (!stmt.isNull(0))
            nKeepCount = stmt.integer(0);
        if (!stmt.isNull(1))
            nKeepDays = stmt.integer(1);
    }
    return !stmt.failed();
}

bool KXNotePageHistory::setRetention(KXSqlConnection& connection, const std::string& sPageId, int64_t nKeepCount,
                                     int64_t nKeepDays, int64_t nNow, const Rules& rules)
{
    KXSqlStatement stmt = connection.prepare(
        "INSERT INTO page_history(page_id, started_at, closed, last_number, keep_count, keep_days)"
        " VALUES(?1, ?2, 0, 0, ?3, ?4)"
        " ON CONFLICT(page_id) DO UPDATE SET keep_count = excluded.keep_count, keep_days = excluded.keep_days");
    stmt.bind(1, sPageId).bind(2, nNow).bind(3, nKeepCount).bind(4, nKeepDays);
    // The row must be written first, because prune() reads the new limits back through
    // retention().
    return stmt.exec() && prune(connection, sPageId, nNow, rules);
}
