#include "service/kxnoterecords.h"

#include "common/kxjsonkeycheck.h"

#include "service/kxnotelimits.h"
#include "service/kxnoterequest.h"
#include "service/kxnoteresultcodes.h"
#include "service/kxnotesearchhit.h"
#include "service/kxnotetreepagereader.h"
#include "host/kxmutexlocker.h"
#include "host/kxrecord.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QTimeZone>
#include <climits>
#include <cmath>
#include <string_view>

namespace KXNoteRecords {

using namespace KXNoteResult;

namespace {

// NumericId: a number read as an integer, but a text id is kept rather than made 0.
enum Conv { Text, Int, Number, Bool, Time, NumericId };

struct Key {
    const char* json;
    Conv conv;
    const char* field;   // nullptr: same as the key
};

const Key kUser[] = {{"id", Text, nullptr}, {"name", Text, nullptr}, {"token", Text, nullptr},
                     {"expired_time", Number, nullptr}, {"avatar_url", Text, nullptr},
                     {"app_folder_id", Text, nullptr}, {"org_name", Text, nullptr},
                     {"username", Text, nullptr}};
const Key kFolder[] = {{"id", Text, nullptr}, {"tenant_id", Text, nullptr}, {"name", Text, nullptr},
                       {"parent", Text, nullptr}, {"full_path", Text, nullptr}, {"full_name", Text, nullptr},
                       {"is_root", Int, nullptr}, {"page_id", Text, nullptr}, {"created_by", Text, nullptr},
                       {"owner_id", Text, nullptr}, {"status", Int, nullptr}, {"updated_at", Time, nullptr},
                       {"created_at", Time, nullptr}};
const Key kNote[] = {{"id", Text, nullptr}, {"tenant_id", Text, nullptr}, {"folder_id", Text, nullptr},
                     {"page_id", Text, nullptr}, {"title", Text, "name"}, {"owner_id", Text, nullptr},
                     {"created_by", Text, nullptr}, {"status", Int, nullptr}, {"updated_at", Time, nullptr},
                     {"created_at", Time, nullptr}, {"preview", Text, "reserved5"}};
const Key kNotePage[] = {{"id", Text, nullptr}, {"title", Text, nullptr}, {"preview_text", Text, nullptr},
                         {"updated_by", Text, nullptr}, {"created_by", Text, nullptr},
                         {"cover_img_url", Text, nullptr}, {"tags", Text, nullptr}, {"summary", Text, nullptr},
                         {"author", Text, nullptr}, {"lastModifier", Text, nullptr},
                         {"created_at", Time, nullptr}, {"updated_at", Time, nullptr}};
const Key kShare[] = {{"id", Text, nullptr}, {"share_by", Text, nullptr}, {"document_id", Text, nullptr},
                      {"page_id", Text, nullptr}, {"folder_id", Text, nullptr}, {"title", Text, nullptr},
                      {"permission_type", Int, nullptr}, {"created_at", Time, nullptr},
                      {"read_amount", Int, nullptr}, {"share", Text, nullptr}, {"page", Text, nullptr}};
const Key kShareSummary[] = {{"id", Text, nullptr}, {"title", Text, nullptr}, {"isCollected", Bool, nullptr},
                             {"isFollowed", Bool, nullptr}, {"followCount", Number, nullptr},
                             {"created_at", Time, nullptr}, {"unreadCount", Number, nullptr}};
const Key kTrash[] = {{"id", NumericId, nullptr}, {"tenant_id", Text, nullptr}, {"business", Text, nullptr},
                      {"origin_id", Text, nullptr}, {"title", Text, nullptr}, {"origin_type", Int, nullptr},
                      {"path_ids", Text, nullptr}, {"path_names", Text, nullptr}, {"deleted_by", Text, nullptr},
                      {"status", Int, nullptr}, {"created_at", Time, nullptr}, {"updated_at", Time, nullptr},
                      {"deleted_user", Text, nullptr}};

struct KeyList {
    const Key* begin;
    const Key* end;
};

template <size_t N>
KeyList listOf(const Key (&keys)[N])
{
    return {keys, keys + N};
}

KeyList keyList(Kind kind)
{
    switch (kind) {
    case User: return listOf(kUser);
    case Folder: return listOf(kFolder);
    case Note: return listOf(kNote);
    case NotePage: return listOf(kNotePage);
    case Share: return listOf(kShare);
    case ShareSummary: return listOf(kShareSummary);
    case TrashEntry: return listOf(kTrash);
    }
    return {nullptr, nullptr};
}

// Fields a kind writes besides its keys, for records made without a table.
QStringList extraFields(Kind kind)
{
    switch (kind) {
    case Folder: return {"type"};
    case Note: return {"parent", "type", "reserved1", "reserved5"};
    case ShareSummary: return {"reserved1", "reserved2"};
    default: return {};
    }
}

// Whole numbers as integers (ids, epoch milliseconds), other numbers as doubles.
QVariant numberValue(double d)
{
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
        return QVariant(qlonglong(d));
    return QVariant(d);
}

QVariant textValue(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Double: return numberValue(v.toDouble()).toString();
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default: return QVariant();
    }
}

QVariant intValue(const QJsonValue& v)
{
    if (v.isDouble()) {
        const double d = v.toDouble();
        return std::isfinite(d) && std::fabs(d) < 9.0e15 ? QVariant(qlonglong(d)) : QVariant(0);
    }
    bool ok = false;
    const qlonglong n = v.isString() ? v.toString().toLongLong(&ok) : 0;
    return QVariant(ok ? n : 0);
}

QVariant convert(const QJsonValue& v, Conv conv)
{
    switch (conv) {
    case Text: return textValue(v);
    case Int: return intValue(v);
    case Number: return v.isDouble() ? numberValue(v.toDouble()) : QVariant(0);
    case Bool: return v.toBool();
    case Time: return v.isString() ? convertTime(v.toString(), false) : QString();
    case NumericId: return v.isString() ? textValue(v) : intValue(v);
    }
    return QVariant();
}

QString nestedId(const QJsonValue& v)
{
    return v.isObject() ? textValue(v.toObject().value(QLatin1String("id"))).toString() : QString();
}

// Who a shared note went to, kept in the summary's spare fields: "reserved1" the names
// (", "-joined), "reserved2" how many there are.
void mapRecipients(const QJsonObject& object, IKXRecord& rec)
{
    const QJsonValue names = object.value(QLatin1String("recipients"));
    if (names.isArray()) {
        QStringList list;
        for (const QJsonValue& name : names.toArray())
            list.append(name.toString());
        rec.setValue("reserved1", list.join(QStringLiteral(", ")), 0);
    }
    if (object.contains(QLatin1String("recipientCount")))
        rec.setValue("reserved2", intValue(object.value(QLatin1String("recipientCount"))).toString(), 0);
}

// Members whose value is an object: the id of an author, the page and sharer of a share.
void mapNested(Kind kind, const QJsonObject& object, IKXRecord& rec)
{
    if (kind == Note && object.value(QLatin1String("page")).isObject())
        rec.setValue("page_id", nestedId(object.value(QLatin1String("page"))), 0);
    if (kind == NotePage) {
        for (const char* member : {"author", "lastModifier"}) {
            const QJsonValue v = object.value(QLatin1String(member));
            if (v.isObject()) {
                rec.setValue(member, nestedId(v), 0);
                addUser(v.toObject());
            }
        }
    }
    if (kind == ShareSummary) {
        mapRecipients(object, rec);
        return;
    }
    if (kind != Share)
        return;
    const QJsonObject page = object.value(QLatin1String("page")).toObject();
    if (!page.isEmpty()) {
        if (!object.contains(QLatin1String("page_id")))
            rec.setValue("page_id", nestedId(object.value(QLatin1String("page"))), 0);
        if (!object.contains(QLatin1String("title")))
            rec.setValue("title", textValue(page.value(QLatin1String("title"))), 0);
        rec.setValue("page", QVariant(), 0);
    }
    const QJsonValue sharer = object.value(QLatin1String("share"));
    if (sharer.isObject()) {
        addUser(sharer.toObject());
        if (!object.contains(QLatin1String("share_by")))
            rec.setValue("share_by", nestedId(sharer), 0);
        rec.setValue("share", textValue(sharer.toObject().value(QLatin1String("name"))), 0);
    }
}

// Reads "yyyy-MM-ddTHH:mm:ss" as a time in the given offset from UTC (seconds). Read by
// position: Qt's format parser consults the local zone on every call, which is slow.
QDateTime parseSeconds(const QString& text, int offsetSec, bool utc)
{
    static const char kShape[] = "dddd-dd-ddTdd:dd:dd";
    if (text.size() != 19)
        return QDateTime();
    for (int i = 0; i < 19; ++i) {
        const QChar c = text.at(i);
        if (kShape[i] == 'd' ? !(c >= QLatin1Char('0') && c <= QLatin1Char('9')) : c != QLatin1Char(kShape[i]))
            return QDateTime();
    }
    const QDate date(text.midRef(0, 4).toInt(), text.midRef(5, 2).toInt(), text.midRef(8, 2).toInt());
    const QTime time(text.midRef(11, 2).toInt(), text.midRef(14, 2).toInt(), text.midRef(17, 2).toInt());
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return utc ? QDateTime(date, time, Qt::UTC) : QDateTime(date, time, Qt::OffsetFromUTC, offsetSec);
}

bool allDigits(const QStringRef& s)
{
    for (const QChar c : s)
        if (!c.isDigit())
            return false;
    return !s.isEmpty();
}

// A signed offset at the end: "+HHMM" or "+HH:MM"; only the hours are read.
bool readOffset(const QString& text, int& offsetSec)
{
    const bool colon = text.size() >= 6 && text.at(text.size() - 3) == QLatin1Char(':');
    const int signAt = text.size() - (colon ? 6 : 5);
    if (signAt < 19)
        return false;
    const QChar sign = text.at(signAt);
    const QStringRef hours = text.midRef(signAt + 1, 2);
    const QStringRef minutes = text.midRef(text.size() - 2, 2);
    if ((sign != QLatin1Char('+') && sign != QLatin1Char('-')) || !allDigits(hours) || !allDigits(minutes))
        return false;
    const int h = hours.toInt();
    if (h > 14)
        return false;
    offsetSec = (sign == QLatin1Char('-') ? -h : h) * 3600;
    return true;
}

QDateTime parseServiceTime(const QString& text)
{
    if (text.size() == 24 && text.endsWith(QLatin1Char('Z')) && text.at(19) == QLatin1Char('.')
        && allDigits(text.midRef(20, 3))) {
        const QDateTime t = parseSeconds(text.left(19), 0, true);
        return t.isValid() ? t.addMSecs(text.midRef(20, 3).toInt()) : t;
    }
    if (text.size() == 19)
        return parseSeconds(text, 0, true);
    int offsetSec = 0;
    if (text.size() > 19 && readOffset(text, offsetSec))
        return parseSeconds(text.left(19), offsetSec, false);
    return QDateTime();
}

// The local zone's offset at a UTC time. Asking the C library for every time costs a
// file check each call, so offsets are kept per quarter hour (zone changes fall on
// quarter hours) for the thread.
int localOffsetAt(const QDateTime& utc)
{
    thread_local QHash<qint64, int> cache;
    const qint64 secs = utc.toSecsSinceEpoch();
    const qint64 bucket = secs >= 0 ? secs / 900 : (secs - 899) / 900;
    const auto it = cache.constFind(bucket);
    if (it != cache.constEnd())
        return it.value();
    if (cache.size() > 4096)
        cache.clear();
    const int offset = utc.toLocalTime().offsetFromUtc();
    cache.insert(bucket, offset);
    return offset;
}

// "yyyy-MM-dd hh:mm" or "yyyy-MM-dd", written digit by digit: QDateTime::toString reads
// its format again on every call. Years without four digits keep Qt's own form.
QString formatLocal(const QDateTime& t, bool dateOnly)
{
    const QDate date = t.date();
    if (date.year() < 1000 || date.year() > 9999)
        return t.toString(dateOnly ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM-dd hh:mm"));
    const QTime time = t.time();
    const int parts[] = {date.year() / 100, date.year() % 100, date.month(), date.day(), time.hour(), time.minute()};
    static const char kSeparators[] = {0, '-', '-', ' ', ':'};
    const int nParts = dateOnly ? 4 : 6;
    QString text(dateOnly ? 10 : 16, Qt::Uninitialized);
    QChar* out = text.data();
    for (int i = 0; i < nParts; ++i) {
        if (i >= 2)
            *out++ = QLatin1Char(kSeparators[i - 1]);
        *out++ = QLatin1Char(char('0' + parts[i] / 10));
        *out++ = QLatin1Char(char('0' + parts[i] % 10));
    }
    return text;
}

int totalOf(const QJsonObject& data, const char* key)
{
    const double d = data.value(QLatin1String(key)).toDouble();
    if (!std::isfinite(d) || d <= 0)
        return 0;
    return d >= double(INT_MAX) ? INT_MAX : int(d);
}

// Where each key of a kind goes in the records of one table, found once per listing:
// mapping an element then sets values by position, not by a search of the field names.
struct KeyColumns
{
    QVector<int> keys; // column of each key of the kind, -1 where the table has none
    int type = -1;
    int id = -1;
};

bool columnsFor(Kind kind, const std::shared_ptr<KXTable>& table, KeyColumns& layout)
{
    const std::shared_ptr<IKXRecord> probe = kind == User || !table ? nullptr : table->newRecord();
    const auto* own = dynamic_cast<const KXRecord*>(probe.get());
    if (!own)
        return false;
    const KeyList list = keyList(kind);
    for (const Key* k = list.begin; k != list.end; ++k)
        layout.keys << own->indexOf(QLatin1String(k->field ? k->field : k->json));
    layout.type = own->indexOf(QStringLiteral("type"));
    layout.id = own->indexOf(QStringLiteral("id"));
    return true;
}

// The values of the kind's keys present in object, into rec.
void fillKeys(Kind kind, const QJsonObject& object, IKXRecord& rec, const KeyColumns* layout)
{
    auto* own = layout ? dynamic_cast<KXRecord*>(&rec) : nullptr;
    const KeyList list = keyList(kind);
    for (const Key* k = list.begin; k != list.end; ++k) {
        const int nColumn = own ? layout->keys.at(int(k - list.begin)) : -1;
        if (own && nColumn < 0)
            continue;
        const auto it = object.constFind(QLatin1String(k->json));
        if (it == object.constEnd())
            continue;
        if (own)
            own->setValueAt(nColumn, convert(it.value(), k->conv));
        else
            rec.setValue(QLatin1String(k->field ? k->field : k->json), convert(it.value(), k->conv), 0);
    }
}

std::shared_ptr<IKXRecord> mapWith(Kind kind, const QJsonObject& object, const std::shared_ptr<KXTable>& table,
                                   const KeyColumns* layout);

// Records mapped between two reports to a RecordsMapped listener.
const int kMappedChunk = 500;

// Tells onMapped of the records since nReported once a chunk is full, or at the end
// (bEnd) of whatever is left.
void reportMapped(const RecordsMapped& onMapped, const QList<std::shared_ptr<IKXRecord>>& records, int& nReported,
                  bool bEnd)
{
    if (onMapped && records.size() - nReported >= (bEnd ? 1 : kMappedChunk)) {
        onMapped(records, nReported);
        nReported = records.size();
    }
}

// Maps the object elements of an array that carry an id, at most nRoom of them;
// *pbCut tells that more came. onMapped, when given, is told of every chunk.
QList<std::shared_ptr<IKXRecord>> mapArray(Kind kind, const QJsonArray& array, std::shared_ptr<KXTable> table,
                                           int nRoom = INT_MAX, bool* pbCut = nullptr,
                                           const RecordsMapped& onMapped = RecordsMapped())
{
    QList<std::shared_ptr<IKXRecord>> records;
    records.reserve(qMin(array.size(), nRoom));
    int nReported = 0;
    KeyColumns layout;
    const bool bColumns = columnsFor(kind, table, layout);
    for (const QJsonValue& v : array) {
        if (records.size() >= nRoom) {
            if (pbCut)
                *pbCut = true;
            break;
        }
        if (!v.isObject())
            continue;
        std::shared_ptr<IKXRecord> rec = mapWith(kind, v.toObject(), table, bColumns ? &layout : nullptr);
        const auto* own = bColumns ? dynamic_cast<const KXRecord*>(rec.get()) : nullptr;
        const bool bHasId = own && layout.id >= 0 ? !own->values().at(layout.id).toString().isEmpty()
                                                 : !rec->stringValue("id").isEmpty();
        if (bHasId)
            records.append(rec);
        reportMapped(onMapped, records, nReported, false);
    }
    reportMapped(onMapped, records, nReported, true);
    return records;
}

// The value of one member read by KXNoteTreePageReader, as convert() makes it of the
// same JSON value.
QVariant memberValue(const KXNoteTreePageReader& reader, const KXNoteTreePageReader::Member& member, Conv conv)
{
    switch (member.type) {
    case KXNoteTreePageReader::String: {
        const QString s = reader.text(member);
        if (conv == Text || conv == NumericId)
            return s;
        return conv == Time ? QVariant(convertTime(s, false)) : convert(QJsonValue(s), conv);
    }
    case KXNoteTreePageReader::Integer:
        return convert(QJsonValue(double(member.integer)), conv);
    case KXNoteTreePageReader::Other:
        break;
    }
    const QByteArray text = "[" + reader.json(member) + "]";
    if (!KXJsonKeyCheck::isSafe(std::string_view(text.constData(), size_t(text.size()))))
        return convert(QJsonValue(), conv);
    const QJsonArray one = QJsonDocument::fromJson(text).array();
    return convert(one.isEmpty() ? QJsonValue() : one.first(), conv);
}

// A folder-tree page straight from its text (KXNoteTreePageReader), with the records
// mapArray would make of it. False, with nothing handed on, when the reader leaves the
// page to the general reader.
bool mapTreePage(const QString& answer, const std::shared_ptr<KXTable>& table,
                 QList<std::shared_ptr<IKXRecord>>& records, int& nTotal, const RecordsMapped& onMapped)
{
    KeyColumns layout;
    if (!columnsFor(Folder, table, layout) || layout.id < 0)
        return false;
    static const QList<QByteArray> names = [] {
        QList<QByteArray> list;
        for (const Key& k : kFolder)
            list << QByteArray(k.json);
        return list;
    }();
    const QByteArray text = answer.toUtf8();
    // A page with a name twice (or with NUL) is unreadable, as the envelope check says;
    // the general reader then answers so.
    if (!KXJsonKeyCheck::isSafe(std::string_view(text.constData(), size_t(text.size()))))
        return false;
    KXNoteTreePageReader reader(text, names);
    if (!reader.read())
        return false;
    const qlonglong total = reader.total();
    nTotal = total <= 0 ? 0 : total >= INT_MAX ? INT_MAX : int(total);
    records.reserve(reader.folderCount());
    // Folders of a page mostly repeat a member's text from the folder before (siblings'
    // parent, the owner, the tenant, times): such a value is the one made for that
    // folder, sharing its text, rather than one more copy to make, store and free.
    constexpr int nKeys = int(sizeof(kFolder) / sizeof(kFolder[0]));
    KXNoteTreePageReader::Member lastMember[nKeys];
    QVariant lastValue[nKeys];
    int nReported = 0;
    for (int i = 0; i < reader.folderCount(); ++i) {
        if (!reader.isObject(i))
            continue;
        std::shared_ptr<IKXRecord> rec = table->newRecord();
        auto* own = dynamic_cast<KXRecord*>(rec.get());
        for (auto m = reader.membersBegin(i); m != reader.membersEnd(i); ++m) {
            const int nColumn = layout.keys.at(m->key);
            const Key& key = kFolder[m->key];
            if (nColumn < 0)
                continue;
            if (!reader.sameString(*m, lastMember[m->key])) {
                lastMember[m->key] = *m;
                lastValue[m->key] = memberValue(reader, *m, key.conv);
            }
            if (own)
                own->setValueAt(nColumn, lastValue[m->key]);
            else
                rec->setValue(QLatin1String(key.field ? key.field : key.json), lastValue[m->key], 0);
        }
        rec->setValue("type", 1, 0);
        if (rec->stringValue("id").isEmpty())
            continue;
        records.append(rec);
        reportMapped(onMapped, records, nReported, false);
    }
    reportMapped(onMapped, records, nReported, true);
    return true;
}

int mapPaged(Kind kind, const char* listKey, const QString& answer, std::shared_ptr<KXTable> table, int* pnRows,
             bool* pbAnswered)
{
    if (pnRows)
        *pnRows = 0;
    if (pbAnswered)
        *pbAnswered = false;
    if (!table)
        return code(Envelope::Invalid);
    QJsonObject data;
    const int res = KXNoteRequest::parseEnvelope(answer, data);
    if (!succeeded(res))
        return res;
    if (pbAnswered)
        *pbAnswered = true;
    bool bCut = false;
    const QList<std::shared_ptr<IKXRecord>> records
        = mapArray(kind, data.value(QLatin1String(listKey)).toArray(), table, KXNoteLimits::listItems(), &bCut);
    if (!records.isEmpty())
        table->batchAppendRecords(records);
    if (pnRows)
        *pnRows = records.size();
    if (bCut) {
        KXNoteLimits::report("items in one page", KXNoteLimits::listItems());
        return KXNoteLimits::TooMuch;
    }
    return totalOf(data, "total");
}

// Whether a row holds the record's values, compared as text. Records of one layout are
// compared by position, which saves a field-name search per value.
bool sameRow(const IKXRecord& row, const IKXRecord& rec)
{
    const auto* ownRow = dynamic_cast<const KXRecord*>(&row);
    const auto* ownRec = dynamic_cast<const KXRecord*>(&rec);
    if (ownRow && ownRec && ownRow->fieldNames() == ownRec->fieldNames()) {
        const QVector<QVariant>& a = ownRow->values();
        const QVector<QVariant>& b = ownRec->values();
        for (int i = 0; i < a.size(); ++i)
            if (a.at(i).toString() != b.at(i).toString())
                return false;
        return true;
    }
    for (const QString& field : rec.fieldNames())
        if (row.stringValue(field) != rec.stringValue(field))
            return false;
    return true;
}

// Whether the rows already hold exactly the fresh records (same ids, same values).
bool sameRows(const QList<std::shared_ptr<IKXRecord>>& rows, const QList<std::shared_ptr<IKXRecord>>& fresh)
{
    if (rows.size() != fresh.size())
        return false;
    const QString sId = QStringLiteral("id");
    QHash<QString, const IKXRecord*> byId;
    for (const auto& row : rows)
        byId.insert(row->stringValue(sId), row.get());
    for (const auto& rec : fresh) {
        const IKXRecord* row = byId.value(rec->stringValue(sId));
        if (!row || !sameRow(*row, *rec))
            return false;
    }
    return true;
}

QMutex g_usersMutex;
QHash<QString, std::shared_ptr<IKXRecord>> g_users;

// The last folder listing this thread found its table holding already. The same answer
// again, with no write to the store since, finds the same rows: nothing to read or write.
struct UnchangedListing
{
    std::weak_ptr<KXTable> table;
    QString folderId;
    QString answer;
    quint64 writeCount = 0;

    bool matches(const std::shared_ptr<KXTable>& t, const QString& sFolderId, const QString& sAnswer) const
    {
        return t == table.lock() && t->writeCount() == writeCount && sFolderId == folderId && sAnswer == answer;
    }
};
thread_local UnchangedListing t_unchanged;

} // namespace

QStringList keys(Kind kind)
{
    QStringList out;
    const KeyList list = keyList(kind);
    for (const Key* k = list.begin; k != list.end; ++k)
        out << QLatin1String(k->json);
    return out;
}

QStringList userKeys()
{
    return keys(User);
}

QString convertTime(const QString& text, bool dateOnly)
{
    // Listings bring runs of the same time (a folder's created_at and updated_at, folders
    // made together): the last conversion is kept for the thread. The shown form ends at
    // the minute and zone offsets are whole seconds, so a UTC time's milliseconds never
    // change it and are left out of the key.
    struct Last
    {
        QString key;
        bool dateOnly = false;
        QString shown;
    };
    thread_local Last last;
    const QString sTime = text.trimmed();
    // Only real milliseconds are left out: "…:02.5x0Z" is no time and must not answer for
    // "…:02.530Z".
    const bool bMillisUtc = sTime.size() == 24 && sTime.at(19) == QLatin1Char('.') && sTime.at(20).isDigit()
                            && sTime.at(21).isDigit() && sTime.at(22).isDigit() && sTime.endsWith(QLatin1Char('Z'));
    const QStringRef key = bMillisUtc ? sTime.leftRef(19) : QStringRef(&sTime);
    if (!last.key.isNull() && last.dateOnly == dateOnly && key == last.key)
        return last.shown;
    const QDateTime t = parseServiceTime(sTime);
    QString shown;
    if (t.isValid()) {
        const QDateTime utc = t.toUTC();
        shown = formatLocal(utc.addSecs(localOffsetAt(utc)), dateOnly);
    }
    last.key = key.toString();
    last.dateOnly = dateOnly;
    last.shown = shown;
    return shown;
}

std::shared_ptr<IKXRecord> newUserRecord(std::shared_ptr<KXTable> table)
{
    QStringList fields = table ? table->getTableSchema() : QStringList();
    for (const QString& key : userKeys())
        if (!fields.contains(key))
            fields << key;
    return KXRecord::create(fields);
}

namespace {

std::shared_ptr<IKXRecord> mapWith(Kind kind, const QJsonObject& object, const std::shared_ptr<KXTable>& table,
                                   const KeyColumns* layout)
{
    std::shared_ptr<IKXRecord> rec;
    if (kind == User)
        rec = newUserRecord(table);
    else if (table)
        rec = table->newRecord();
    else
        rec = KXRecord::create(keys(kind) + extraFields(kind) + QStringList{"name"});
    fillKeys(kind, object, *rec, layout);
    auto* own = layout ? dynamic_cast<KXRecord*>(rec.get()) : nullptr;
    if (kind == Folder || kind == Note) {
        const int nType = kind == Folder ? 1 : 2;
        if (own && layout->type >= 0)
            own->setValueAt(layout->type, nType);
        else
            rec->setValue("type", nType, 0);
    }
    if (kind == Note && object.contains(QLatin1String("folder_id")))
        rec->setValue("parent", rec->value("folder_id"), 0);
    mapNested(kind, object, *rec);
    return rec;
}

} // namespace

std::shared_ptr<IKXRecord> mapObject(Kind kind, const QJsonObject& object, std::shared_ptr<KXTable> table)
{
    return mapWith(kind, object, table, nullptr);
}

int mapFolderListing(const QString& answer, std::shared_ptr<KXTable> table, const QString& sFolderId)
{
    if (!table)
        return code(Envelope::Invalid);
    if (t_unchanged.matches(table, sFolderId, answer))
        return code(Envelope::Success);
    const quint64 nWritesBefore = table->writeCount();
    QJsonObject data;
    const int res = KXNoteRequest::parseEnvelope(answer, data);
    if (!succeeded(res))
        return res;
    const int nRoom = KXNoteLimits::listItems();
    bool bCut = false;
    QList<std::shared_ptr<IKXRecord>> records
        = mapArray(Folder, data.value(QLatin1String("folders")).toArray(), table, nRoom, &bCut);
    records += mapArray(Note, data.value(QLatin1String("documents")).toArray(), table, nRoom - records.size(), &bCut);
    // Over the bound the listing keeps what came first and says so.
    const int nDone = bCut ? KXNoteLimits::TooMuch : 0;
    if (bCut)
        KXNoteLimits::report("folders and notes in one folder listing", nRoom);
    // The folder whose rows are replaced: the one the service names, else the one asked for.
    QString parentId = nestedId(data.value(QLatin1String("parent")));
    if (parentId.isEmpty())
        parentId = sFolderId;
    if (parentId.isEmpty() && !records.isEmpty())
        parentId = records.first()->stringValue("parent");
    if (parentId.isEmpty()) {
        table->batchAppendRecords(records);
        return nDone;
    }
    // Listing a folder again mostly brings what the table holds: then nothing is written.
    if (sameRows(table->getRecordList("parent", parentId), records)) {
        // A listing cut at the bound says so every time: only a whole one is remembered.
        if (!bCut && table->writeCount() == nWritesBefore)
            t_unchanged = {table, sFolderId, answer, nWritesBefore};
        return nDone;
    }
    table->removeRecords("parent", parentId);
    if (!records.isEmpty())
        table->batchAppendRecords(records);
    return nDone;
}

int mapFolderChildren(const QString& answer, std::shared_ptr<KXTable> table,
                      QList<std::shared_ptr<IKXRecord>>& records)
{
    records.clear();
    QJsonArray data;
    const int res = KXNoteRequest::parseEnvelopeList(answer, data);
    if (!succeeded(res))
        return res;
    bool bCut = false;
    records = mapArray(Folder, data, table, KXNoteLimits::treeFolders(), &bCut);
    if (bCut) {
        KXNoteLimits::report("child folders of one folder", KXNoteLimits::treeFolders());
        return KXNoteLimits::TooMuch;
    }
    return code(Envelope::Success);
}

int mapFolderTree(const QString& answer, std::shared_ptr<KXTable> table,
                  QList<std::shared_ptr<IKXRecord>>& records, int& nTotal, const RecordsMapped& onMapped)
{
    records.clear();
    nTotal = 0;
    if (mapTreePage(answer, table, records, nTotal, onMapped))
        return code(Envelope::Success);
    records.clear();
    QJsonObject data;
    const int res = KXNoteRequest::parseEnvelope(answer, data);
    if (!succeeded(res))
        return res;
    nTotal = totalOf(data, "total");
    records = mapArray(Folder, data.value(QLatin1String("folders")).toArray(), table, INT_MAX, nullptr, onMapped);
    return code(Envelope::Success);
}

int mapSharedToMe(const QString& answer, std::shared_ptr<KXTable> table, int* pnRows, bool* pbAnswered)
{
    return mapPaged(Share, "shares", answer, table, pnRows, pbAnswered);
}

int mapMyShares(const QString& answer, std::shared_ptr<KXTable> table, int* pnRows, bool* pbAnswered)
{
    return mapPaged(ShareSummary, "pages", answer, table, pnRows, pbAnswered);
}

int mapTrash(const QString& answer, std::shared_ptr<KXTable> table, int* pnRows, bool* pbAnswered)
{
    return mapPaged(TrashEntry, "trashes", answer, table, pnRows, pbAnswered);
}

int mapSearch(const QString& answer, std::shared_ptr<KXTable> table, int* pnRows, int nStart, int* pnTotal,
              KXNoteSearchAnswer* pAnswer)
{
    if (pnRows)
        *pnRows = 0;
    if (pnTotal)
        *pnTotal = 0;
    if (pAnswer)
        *pAnswer = KXNoteSearchAnswer();
    if (!table)
        return code(Envelope::Invalid);
    QJsonObject data;
    const int res = KXNoteRequest::parseEnvelope(answer, data);
    if (!succeeded(res))
        return res;
    QList<std::shared_ptr<IKXRecord>> hits;
    const int nRoom = KXNoteLimits::listItems();
    for (const QJsonValue& v : data.value(QLatin1String("pages")).toArray()) {
        if (hits.size() >= nRoom) {
            KXNoteLimits::report("search hits in one answer", nRoom);
            break;
        }
        if (!v.isObject())
            continue;
        const QJsonObject object = v.toObject();
        std::shared_ptr<IKXRecord> rec = mapObject(Note, object, table);
        const QString docId = textValue(object.value(QLatin1String("document_id"))).toString();
        if (!docId.isEmpty())
            rec->setValue("id", docId, 0);
        KXNoteSearchHit hit;
        hit.title = rec->stringValue("name");
        hit.path = textValue(object.value(QLatin1String("path"))).toString();
        hit.snippet = textValue(object.value(QLatin1String("snippet"))).toString();
        // The title without the marks and with its escapes decoded is the note's name.
        rec->setValue("name", KXNoteSearchHit::plainText(hit.title), 0);
        rec->setValue("reserved1", 1, 0);
        hit.store(*rec, nStart + hits.size());
        if (!rec->stringValue("id").isEmpty())
            hits.append(rec);
    }
    if (!hits.isEmpty())
        table->batchAppendRecords(hits);
    if (pnRows)
        *pnRows = hits.size();
    if (pnTotal)
        *pnTotal = totalOf(data, "total");
    if (pAnswer) {
        pAnswer->total = totalOf(data, "total");
        pAnswer->readMatchKind(data);
    }
    return 0;
}

void clearSearchMarks(std::shared_ptr<KXTable> table)
{
    if (!table)
        return;
    for (const auto& record : table->getRecordList(QStringLiteral("reserved1"), 1))
        table->setFieldValue(record, QStringLiteral("reserved1"), QVariant());
}

int mapUnreadState(const QString& answer, bool* pbAnswered)
{
    QJsonObject data;
    const int res = KXNoteRequest::parseEnvelope(answer, data);
    if (pbAnswered)
        *pbAnswered = succeeded(res);
    return succeeded(res) ? totalOf(data, "unread") : res;
}

int mapSingle(Kind kind, const QString& answer, std::shared_ptr<KXTable> table, bool bStore, QString& sNewId)
{
    sNewId.clear();
    if (!table)
        return code(Envelope::Invalid);
    QJsonObject data;
    const int res = KXNoteRequest::parseEnvelope(answer, data);
    if (!succeeded(res))
        return res;
    std::shared_ptr<IKXRecord> rec = mapObject(kind, data, table);
    sNewId = rec->stringValue("id");
    if (bStore && !sNewId.isEmpty())
        table->appendRecord(rec);
    return code(Envelope::Success);
}

std::shared_ptr<IKXRecord> findUser(const QString& id)
{
    KXMutexLocker lock(&g_usersMutex);
    return g_users.value(id);
}

void addUser(const QJsonObject& user)
{
    const QString id = textValue(user.value(QLatin1String("id"))).toString();
    if (id.isEmpty())
        return;
    std::shared_ptr<IKXRecord> rec = KXRecord::create(userKeys());
    rec->setValue("id", id, 0);
    rec->setValue("name", textValue(user.value(QLatin1String("name"))), 0);
    KXMutexLocker lock(&g_usersMutex);
    g_users.insert(id, rec);
}

void clearUsers()
{
    KXMutexLocker lock(&g_usersMutex);
    g_users.clear();
}

} // namespace KXNoteRecords
