#ifndef KXSEARCHSPELLING_H
#define KXSEARCHSPELLING_H

#include "server/kxsearchtokens.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class KXSqlConnection;

// Near matches of a misspelt term in the account's own vocabulary (KXSearchIndex): the
// words the fewest edits away (an edit: a character added, left out, changed, or two
// neighbours swapped), at most one edit for terms of up to seven characters, two up to
// twelve, three beyond; of those the word most pages hold, then the first in text order.
namespace KXSearchSpelling {

// Terms of fewer characters are not corrected (a short term is rarely a misspelling).
const size_t MinChars = 4;

size_t mostEdits(size_t nChars);
// The edits from a to b (optimal string alignment); more than nLimit as nLimit + 1.
size_t edits(const KXSearchTokens::Chars& a, const KXSearchTokens::Chars& b, size_t nLimit);
// Whether a term can have near matches: a word of letters and digits long enough.
bool isCorrectable(const KXSearchTokens::Chars& term);

// The nearest words of the account for the term (folded), best first, at most nMost.
bool nearest(KXSqlConnection& connection, const std::string& sOwnerId, const KXSearchTokens::Chars& term,
             size_t nMost, std::vector<std::string>& words);

} // namespace KXSearchSpelling

#endif
