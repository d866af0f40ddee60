/*
 * Sends the note service's requests and turns the answers into result codes, table rows or
 * records. Every request function outside the Transport namespace first refuses an empty token and
 * other unusable arguments, then builds an address and goes through one of the small helpers for
 * GET, POST, PUT and DELETE. When answered() is false, the transport code is returned as it is;
 * otherwise the answer goes to a KXNoteRecords mapping, or to the envelope check alone when there
 * is nothing to store. The one state kept between calls is the unread stamp, guarded by a mutex.
 */
#include "service/kxnoterequest.h"
#include "service/kxnoterequest_p.h"

#include "common/kxjsonkeycheck.h"

#include "host/ikxsingleton.h"
#include "host/kxappinfo.h"
#include "host/kxhttpservice.h"
#include "host/kxnotehttpsservice.h"
#include "service/kxnotelimits.h"
#include "service/kxnoteresultcodes.h"
#include "service/kxnoterecords.h"
#include "host/kxmutexlocker.h"
#include "host/kxtimestamp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QUrl>
#include <climits>
#include <cmath>
#include <string_view>

namespace KXNoteRequest {

using namespace KXNoteResult;

namespace {

// Indexed by the path constants, so the order of the rows must match them; a row added or moved on
// one side only sends requests to the wrong address. Two entries may hold the same text, as the
// first two do, because the HTTP method tells them apart. "%1" marks where address() puts the
// encoded id.
const char* const kPaths[PathCount] = {
    "documents",                 // CreateNote (POST)
    "documents",                 // ListFolder (GET)
    "documents/%1/moveTo",       // MoveNote (PUT)
    "documents/%1",              // DeleteNote (DELETE)
    "pages/shares",              // ListSharedToMe (GET, paged)
    "search/document",           // SearchDocuments (POST, paged)
    "folders",                   // CreateFolder (POST)
    "folders/%1/rename",         // RenameFolder (PUT)
    "folders/%1/moveTo",         // MoveFolder (PUT)
    "folders/%1",                // DeleteFolder (DELETE)
    "folders/%1/children",       // FolderChildren (GET)
    "velSpace/getAccessTokenV2", // AccessToken (POST)
    "pages/shares/status",       // UnreadState (GET)
    "pages/share-by-self",       // ListMyShares (GET, paged)
    "documents/copy-to",         // CopySharedNote (POST)
    "trashes",                   // ListTrash (GET, paged)
    "trashes/%1",                // DeleteTrash (DELETE)
    "trashes/%1/restore",        // RestoreTrash (PUT)
    "trashes/empty",             // EmptyTrash (DELETE)
};

// Every folder below a folder (GET, paged); newer services only, so outside the table.
const char kFolderTreePath[] = "folders/%1/tree";

using Params = QList<QPair<QString, QString>>;

// Guards g_unreadStamp, which unreadState(), unreadTimestamp() and resetUnreadTimestamp() may
// touch from different threads.
QMutex g_unreadMutex;
// Empty until an unread-state request has been answered, and again after a reset; while empty, no
// timestamp is sent.
QString g_unreadStamp;

// Every value in a path, query or body is percent-encoded once; nothing is excepted,
// so '/', '?', '&', '#' and '%' in an id cannot change what is addressed.
QString enc(const QString& value)
{
    // The encoded form is pure ASCII, so fromLatin1 loses nothing. Encoding a value a second time
    // would change it: "a/b" gives "a%2Fb", and that again gives "a%252Fb".
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// Fills the id into a path that has a place for it: MoveNote with "a/b" ends in
// "documents/a%2Fb/moveTo". Paths without "%1" skip arg(), which would have nothing to replace.
// The index is not checked here, unlike in path(), so pass only the path constants. An empty id
// would leave a gap in the path, hence the callers' checks.
QString address(int index, const QString& id = QString())
{
    const QString p = QLatin1String(kPaths[index]);
    return KXHttpService::baseUrl() + (p.contains(QLatin1String("%1")) ? p.arg(enc(id)) : p);
}

// Starts with "?", so it can only follow an address that has no query yet. The chained arg() calls
// are fine here because numbers cannot bring in a new "%" marker.
QString pageQuery(int nStart, int nLength)
{
    return QStringLiteral("?start=%1&length=%2").arg(nStart).arg(nLength);
}

QString header(const QString& sToken)
{
    return QStringLiteral("token:") + sToken;
}

int timeout()
{
    // A setting that is missing, not a number, zero or negative falls back to 60, since toInt()
    // gives 0 for text it cannot read.
    const int n = IKXSingleton<kxAppInfo>::getInstance()->appInfo(kxAppInfo::RequestTimeout).toInt();
    return n > 0 ? n : 60;
}

int get(const QString& url, const QString& sToken, QString& answer)
{
    return KXNoteHttpsService::requestByGet(url, header(sToken), answer, timeout());
}

// List answers have their own, lower bound of bytes.
int getList(const QString& url, const QString& sToken, QString& answer)
{
    const int res = KXNoteHttpsService::requestList("GET", url, header(sToken), QByteArray(), answer, timeout(),
                                                    KXNoteLimits::listBytes());
    // Only an answer over the byte bound is reported to the limits; the caller gets the same code
    // either way.
    if (res == code(KXNoteResult::Transport::AnswerTooLarge))
        KXNoteLimits::report("bytes in one list answer", KXNoteLimits::listBytes());
    return res;
}

int post(const QString& url, const QString& sToken, const QString& body, QString& answer)
{
    return KXNoteHttpsService::requestByPost(url, header(sToken), body, answer, timeout());
}

int put(const QString& url, const QString& sToken, const Params& params, QString& answer)
{
    return KXNoteHttpsService::requestByPut(url, header(sToken), params, answer, timeout());
}

// Requests that only report the envelope.
int envelopeOnly(int transport, const QString& answer)
{
    // Without an answer from the service there is no envelope to read, so the transport code
    // stands for the result. Otherwise the envelope's code replaces it and its data is dropped.
    if (!answered(transport))
        return transport;
    QJsonObject data;
    return parseEnvelope(answer, data);
}

int remove(const QString& url, const QString& sToken)
{
    QString answer;
    // Both calls share one answer string: the request fills it before envelopeOnly's body runs,
    // and since envelopeOnly takes it by reference it sees the filled text. Taking it by value
    // could copy it while still empty.
    return envelopeOnly(KXNoteHttpsService::requestByDelete(url, header(sToken), QString(), answer, timeout()), answer);
}

// Reads the outer object of an answer and returns one code for it. data is set only for "SUCCESS";
// on every other path it keeps what the caller passed in.
int envelope(const QString& answer, QJsonValue& data)
{
    if (answer.isEmpty())
        return code(Envelope::Invalid);
    QJsonParseError error;
    // Kept in a variable because the string_view below only points into it, and so that the key
    // check and the parser see exactly the same bytes.
    const QByteArray text = answer.toUtf8();
    // Names with NUL or named twice never reach the reader: it leaks on them, and keeps
    // one of a repeated name silently.
    if (!KXJsonKeyCheck::isSafe(std::string_view(text.constData(), size_t(text.size()))))
        return code(Envelope::Invalid);
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return code(Envelope::Invalid);
    const QJsonObject root = doc.object();
    // A missing status makes the answer Invalid, while a status that is present but unknown gives
    // UnknownStatus. A status that is not a string reads as empty and so counts as unknown. The
    // comparisons are case-sensitive: "Success" is not accepted.
    if (!root.contains(QLatin1String("status")))
        return code(Envelope::Invalid);
    const QString status = root.value(QLatin1String("status")).toString();
    if (status == QLatin1String("SUCCESS")) {
        data = root.value(QLatin1String("data"));
        return code(Envelope::Success);
    }
    if (status != QLatin1String("failed"))
        return code(Envelope::UnknownStatus);
    // A failure without a usable code is still a failure, never "success".
    const QJsonValue errCode = root.value(QLatin1String("errCode"));
    const double d = errCode.isString() ? errCode.toString().toDouble() : errCode.toDouble();
    // The code may come as a number or as text: 1201 and "1201" both return 1201. A missing code
    // or "abc" reads as 0 and becomes Invalid, as do 1.5 and 3000000000. The range test comes
    // before the cast because converting a double that does not fit an int is undefined.
    if (!std::isfinite(d) || d == 0 || d != std::floor(d) || std::fabs(d) > INT_MAX)
        return code(Envelope::Invalid);
    return int(d);
}

// The row of an id in the table, after a successful move.
void setParent(std::shared_ptr<KXTable> table, const QString& sId, const QString& sParentId, bool bNote)
{
    // The table may not hold the moved item; then there is no row to change and the move still
    // counts as done.
    std::shared_ptr<IKXRecord> rec = table->getFirstRecord("id", sId);
    if (!rec)
        return;
    table->setFieldValue(rec, "parent", sParentId);
    // A note's row names its folder in two fields, and both must change together; a folder's row
    // gets only "parent".
    if (bNote)
        table->setFieldValue(rec, "folder_id", sParentId);
}

} // namespace

// Returns the raw template, with "%1" still in it and without the base URL; an index out of range
// gives an empty string.
QString path(int index)
{
    return index >= 0 && index < PathCount ? QLatin1String(kPaths[index]) : QString();
}

// data is always overwritten. It ends up empty after a failure, but also after a success whose
// "data" is missing or not an object, so only the returned code tells the two apart.
int parseEnvelope(const QString& answer, QJsonObject& data)
{
    QJsonValue value;
    const int res = envelope(answer, value);
    data = value.toObject();
    return res;
}

// The same for answers whose "data" is an array; an object there gives an empty list together with
// the success code.
int parseEnvelopeList(const QString& answer, QJsonArray& data)
{
    QJsonValue value;
    const int res = envelope(answer, value);
    data = value.toArray();
    return res;
}

// sNewId is cleared before the checks, so after an early return it never holds the id of a former
// call.
int createNote(const QString& sToken, const QString& sFolderId, std::shared_ptr<KXTable> table, QString& sNewId)
{
    sNewId.clear();
    if (sToken.isEmpty() || sFolderId.isEmpty() || !table)
        return code(Envelope::Invalid);
    QString answer;
    const int res = post(address(CreateNote), sToken, QStringLiteral("folder_id=") + enc(sFolderId), answer);
    if (!answered(res))
        return res;
    return KXNoteRecords::mapSingle(KXNoteRecords::Note, answer, table, true, sNewId);
}

int listFolder(const QString& sToken, const QString& sFolderId, std::shared_ptr<KXTable> table)
{
    if (sToken.isEmpty() || sFolderId.isEmpty() || !table)
        return code(Envelope::Invalid);
    QString answer;
    const int res = getList(address(ListFolder) + QStringLiteral("?folder=") + enc(sFolderId), sToken, answer);
    // The folder id goes along to the mapping, which needs it to find the rows to replace when the
    // answer does not name the folder.
    return answered(res) ? KXNoteRecords::mapFolderListing(answer, table, sFolderId) : res;
}

int moveNote(const QString& sToken, const QString& sNoteId, const QString& sFolderId, std::shared_ptr<KXTable> table)
{
    if (sToken.isEmpty() || sNoteId.isEmpty() || sFolderId.isEmpty() || !table)
        return code(Envelope::Invalid);
    QString answer;
    const int res = envelopeOnly(put(address(MoveNote, sNoteId), sToken, {{"folderId", enc(sFolderId)}}, answer), answer);
    // succeeded() is stricter than answered(): a refusal by the service is an answer too, but the
    // row must then keep its old folder.
    if (succeeded(res))
        setParent(table, sNoteId, sFolderId, true);
    return res;
}

// Takes no table, so a row for the note stays where it is; dropping it after a success is up to
// the caller.
int deleteNote(const QString& sToken, const QString& sNoteId)
{
    if (sToken.isEmpty() || sNoteId.isEmpty())
        return code(Envelope::Invalid);
    return remove(address(DeleteNote, sNoteId), sToken);
}

int listSharedToMe(const QString& sToken, int nStart, int nLength, std::shared_ptr<KXTable> table, int* pnRows,
                   bool* pbAnswered)
{
    // The outputs are reset before the first return, so a refused or failed call reads as no rows
    // and not answered. The caller needs that flag because the returned number may be a total or a
    // failure code.
    if (pnRows)
        *pnRows = 0;
    if (pbAnswered)
        *pbAnswered = false;
    if (sToken.isEmpty() || !table)
        return code(Envelope::Invalid);
    QString answer;
    const int res = getList(address(ListSharedToMe) + pageQuery(nStart, nLength), sToken, answer);
    return answered(res) ? KXNoteRecords::mapSharedToMe(answer, table, pnRows, pbAnswered) : res;
}

int searchDocuments(const QString& sToken, const QString& sText, int nStart, int nLength,
                    std::shared_ptr<KXTable> table, int* pnRows, int* pnTotal, KXNoteSearchAnswer* pAnswer)
{
    if (pnRows)
        *pnRows = 0;
    if (pnTotal)
        *pnTotal = 0;
    if (pAnswer)
        *pAnswer = KXNoteSearchAnswer();
    // An empty search text is not refused here; it is sent as "search=".
    if (sToken.isEmpty() || !table)
        return code(Envelope::Invalid);
    QString answer;
    // One pass of arg(): an encoded text holds "%2..." that a second pass would replace.
    const QString body = QStringLiteral("search=%1&start=%2&length=%3")
                             .arg(enc(sText), QString::number(nStart), QString::number(nLength));
    const int res = post(address(SearchDocuments), sToken, body, answer);
    // nStart is passed on so that hits keep their place over several pages: with nStart 20, the
    // third hit of the page gets place 22.
    return answered(res) ? KXNoteRecords::mapSearch(answer, table, pnRows, nStart, pnTotal, pAnswer) : res;
}

int createFolder(const QString& sToken, const QString& sName, const QString& sParentId,
                 std::shared_ptr<KXTable> table, QString& sNewId)
{
    sNewId.clear();
    if (sToken.isEmpty() || sName.isEmpty() || sParentId.isEmpty() || !table)
        return code(Envelope::Invalid);
    QString answer;
    // Both values go in with one arg() call. With two calls, the name "a/b", encoded as "a%2Fb",
    // would bring in a second "%2", and the parent id would be written into the name as well.
    const QString body = QStringLiteral("name=%1&parent=%2").arg(enc(sName), enc(sParentId));
    const int res = post(address(CreateFolder), sToken, body, answer);
    if (!answered(res))
        return res;
    return KXNoteRecords::mapSingle(KXNoteRecords::Folder, answer, table, true, sNewId);
}

int renameFolder(const QString& sToken, const QString& sFolderId, const QString& sName)
{
    if (sToken.isEmpty() || sFolderId.isEmpty() || sName.isEmpty())
        return code(Envelope::Invalid);
    QString answer;
    return envelopeOnly(put(address(RenameFolder, sFolderId), sToken, {{"name", enc(sName)}}, answer), answer);
}

int moveFolder(const QString& sToken, const QString& sFolderId, const QString& sParentId, std::shared_ptr<KXTable> table)
{
    if (sToken.isEmpty() || sFolderId.isEmpty() || sParentId.isEmpty() || !table)
        return code(Envelope::Invalid);
    QString answer;
    const int res = envelopeOnly(put(address(MoveFolder, sFolderId), sToken, {{"folderId", enc(sParentId)}}, answer), answer);
    // Only the moved folder's own row changes; rows below it refer to it by id and stay valid.
    if (succeeded(res))
        setParent(table, sFolderId, sParentId, false);
    return res;
}

int deleteFolder(const QString& sToken, const QString& sFolderId)
{
    if (sToken.isEmpty() || sFolderId.isEmpty())
        return code(Envelope::Invalid);
    return remove(address(DeleteFolder, sFolderId), sToken);
}

int folderChildren(const QString& sToken, const QString& sFolderId, std::shared_ptr<KXTable> table,
                   QList<std::shared_ptr<IKXRecord>>& records)
{
    // Cleared even when the arguments are refused, so the list never mixes in folders of an
    // earlier call.
    records.clear();
    if (sToken.isEmpty() || sFolderId.isEmpty() || !table)
        return code(Envelope::Invalid);
    QString answer;
    const int res = getList(address(FolderChildren, sFolderId), sToken, answer);
    return answered(res) ? KXNoteRecords::mapFolderChildren(answer, table, records) : res;
}

int folderTree(const QString& sToken, const QString& sFolderId, int nStart, int nLength,
               std::shared_ptr<KXTable> table, QList<std::shared_ptr<IKXRecord>>& records, int& nTotal,
               const KXNoteRecords::RecordsMapped& onMapped)
{
    records.clear();
    nTotal = 0;
    if (sToken.isEmpty() || sFolderId.isEmpty() || !table)
        return code(Envelope::Invalid);
    QString answer;
    // Built by hand because address() only knows the paths of the table. The id is encoded here
    // just as address() would do it.
    const QString url = KXHttpService::baseUrl() + QLatin1String(kFolderTreePath).arg(enc(sFolderId));
    // Uses get() and not getList(), so the lower byte bound for lists does not apply to a tree
    // page.
    const int res = get(url + pageQuery(nStart, nLength), sToken, answer);
    return answered(res) ? KXNoteRecords::mapFolderTree(answer, table, records, nTotal, onMapped) : res;
}

int unreadState(const QString& sToken, int nMode, bool* pbAnswered)
{
    if (pbAnswered)
        *pbAnswered = false;
    // Only modes 1 and 2 are accepted. Mode 2 also sends the stored stamp if there is one; mode 1
    // never sends it, yet an answer to either mode renews it.
    if (sToken.isEmpty() || (nMode != 1 && nMode != 2))
        return code(Envelope::Invalid);
    QString url = address(UnreadState) + QStringLiteral("?mode=%1").arg(nMode);
    {
        // The block limits the lock to reading the stamp. Held over the request, it would make
        // other threads wait for the network just to read or reset the stamp.
        KXMutexLocker lock(&g_unreadMutex);
        if (nMode == 2 && !g_unreadStamp.isEmpty())
            url += QStringLiteral("&timestamp=") + enc(g_unreadStamp);
    }
    QString answer;
    const int res = get(url, sToken, answer);
    if (!answered(res))
        return res;
    {
        // Reached only when the service answered; after a transport failure the former stamp stays
        // for the next mode 2 request.
        KXMutexLocker lock(&g_unreadMutex);
        g_unreadStamp = getTimeStamp();
    }
    return KXNoteRecords::mapUnreadState(answer, pbAnswered);
}

QString unreadTimestamp()
{
    // The returned copy is made while the lock is still held.
    KXMutexLocker lock(&g_unreadMutex);
    return g_unreadStamp;
}

void resetUnreadTimestamp()
{
    // After this, the next mode 2 request goes out without a timestamp, like the first one.
    KXMutexLocker lock(&g_unreadMutex);
    g_unreadStamp.clear();
}

int listMyShares(const QString& sToken, int nStart, int nLength, std::shared_ptr<KXTable> table, int* pnRows,
                 bool* pbAnswered)
{
    if (pnRows)
        *pnRows = 0;
    if (pbAnswered)
        *pbAnswered = false;
    if (sToken.isEmpty() || !table)
        return code(Envelope::Invalid);
    QString answer;
    const int res = getList(address(ListMyShares) + pageQuery(nStart, nLength), sToken, answer);
    return answered(res) ? KXNoteRecords::mapMyShares(answer, table, pnRows, pbAnswered) : res;
}

int copySharedNote(const QString& sToken, const QString& sPageId, const QString& sFolderId, std::shared_ptr<KXTable> table)
{
    if (sToken.isEmpty() || sPageId.isEmpty() || sFolderId.isEmpty() || !table)
        return code(Envelope::Invalid);
    QString answer;
    const QString body = QStringLiteral("pageId=%1&folderId=%2").arg(enc(sPageId), enc(sFolderId));
    const int res = post(address(CopySharedNote), sToken, body, answer);
    if (!answered(res))
        return res;
    // The copy is a note of the user's tree: it is stored only into a "notes" table,
    // never as a row of the shared list it was copied from.
    QString sNewId;
    const bool bStore = table->getTableName() == QLatin1String("notes");
    // A table of another name still gets the answer checked and its code returned, only without a
    // new row. The new id is not passed on to the caller.
    return KXNoteRecords::mapSingle(KXNoteRecords::Note, answer, table, bStore, sNewId);
}

int listTrash(const QString& sToken, int nStart, int nLength, std::shared_ptr<KXTable> table, int* pnRows,
              bool* pbAnswered)
{
    if (pnRows)
        *pnRows = 0;
    if (pbAnswered)
        *pbAnswered = false;
    if (sToken.isEmpty() || !table)
        return code(Envelope::Invalid);
    QString answer;
    const int res = getList(address(ListTrash) + pageQuery(nStart, nLength), sToken, answer);
    return answered(res) ? KXNoteRecords::mapTrash(answer, table, pnRows, pbAnswered) : res;
}

int deleteTrash(const QString& sToken, const QString& sId)
{
    if (sToken.isEmpty() || sId.isEmpty())
        return code(Envelope::Invalid);
    return remove(address(DeleteTrash, sId), sToken);
}

int restoreTrash(const QString& sToken, const QString& sId)
{
    if (sToken.isEmpty() || sId.isEmpty())
        return code(Envelope::Invalid);
    QString answer;
    // The id in the path says everything, so the parameter list is empty. No table is changed; a
    // restored item shows up only once its folder is listed again.
    return envelopeOnly(put(address(RestoreTrash, sId), sToken, Params(), answer), answer);
}

int emptyTrash(const QString& sToken)
{
    if (sToken.isEmpty())
        return code(Envelope::Invalid);
    return remove(address(EmptyTrash), sToken);
}

namespace Transport {

QString encode(const QString& sValue)
{
    // Meant for single values. Encoding a whole body or query would also encode the "&" and "="
    // that separate its parts.
    return enc(sValue);
}

QString url(const QString& sPath)
{
    // Appends the path unchanged, so "%1" must already be replaced by an encoded id.
    return KXHttpService::baseUrl() + sPath;
}

int get(const QString& sUrl, const QString& sToken, QString& answer)
{
    // The qualified name is needed: a plain get() would find this function itself and recurse
    // without end. The same holds for post, put and remove below.
    return KXNoteRequest::get(sUrl, sToken, answer);
}

int post(const QString& sUrl, const QString& sToken, const QString& sBody, QString& answer)
{
    return KXNoteRequest::post(sUrl, sToken, sBody, answer);
}

int put(const QString& sUrl, const QString& sToken, const Params& params, QString& answer)
{
    // The values pass through as they are, so the caller encodes them first, as the move and
    // rename requests above do.
    return KXNoteRequest::put(sUrl, sToken, params, answer);
}

int remove(const QString& sUrl, const QString& sToken)
{
    // Returns the envelope's code once the service has answered, whereas the three calls above
    // return the transport code and leave the answer for the caller to parse.
    return KXNoteRequest::remove(sUrl, sToken);
}

} // namespace Transport

} // namespace KXNoteRequest
