#ifndef KXNOTEVERSIONSTORE_H
#define KXNOTEVERSIONSTORE_H

#include "server/kxnotepagehistory.h"
#include "server/kxnoterows.h"
#include "server/kxresponsecache.h"

#include <cstdint>
#include <string>

class KXJsonWriter;
class KXNoteServiceDb;

// The versions of a page as its readers see them (KXNotePageHistory keeps them). Who may
// read the page (its owner, its recipients) lists and opens them; who may edit it (its
// owner, edit recipients) restores one; anyone else, and everyone while the note is in
// the bin, gets NotFound exactly as for a page that does not exist.
class KXNoteVersionStore
{
public:
    KXNoteVersionStore(KXNoteServiceDb& database, const KXNotePageHistory::Rules& rules)
        : m_database(database), m_rules(rules) {}

    // data = {"versions":[{number, author {id, name}, created_at, size, summary}], "total"},
    // newest first.
    int list(const KXNoteUser& user, const std::string& sPageId, int64_t nStart, int64_t nLength,
             KXJsonWriter& json);
    // data = {number, title, body, author {id, name}, created_at, size}.
    int open(const KXNoteUser& user, const std::string& sPageId, int64_t nNumber, KXJsonWriter& json);
    // The version's title and body become the page's again; the text they replace is kept
    // as a version of its own. data = the page as restored (as page-api/<id> reads it).
    int restore(const KXNoteUser& user, const std::string& sPageId, int64_t nNumber, KXJsonWriter& json);
    // data = {"count", "days"}: the page's retention. Its owner only; setting it drops the
    // versions it no longer keeps.
    int retention(const KXNoteUser& user, const std::string& sPageId, KXJsonWriter& json);
    int setRetention(const KXNoteUser& user, const std::string& sPageId, int64_t nCount, int64_t nDays,
                     KXJsonWriter& json);

private:
    static const size_t WholeTextBytes = 16 * 1024 * 1024;

    KXNoteServiceDb& m_database;
    KXNotePageHistory::Rules m_rules;
    // Texts of whole versions: opening the versions around one decompresses it once.
    KXResponseCache m_wholeTexts{WholeTextBytes};
};

#endif
