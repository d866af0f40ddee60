#ifndef KXNOTETREEPAGEREADER_H
#define KXNOTETREEPAGEREADER_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

// Reads a successful page of the folder-tree answer ({"status":"SUCCESS","data":
// {"folders":[...],"total":n}}) straight from its UTF-8 text, without building a JSON
// document: a page of thousands of folders is read several times faster. It reads only
// what is plainly such a page in strict JSON; for anything else (another status,
// a name given twice, escapes in names, numbers other than whole ones of up to 15
// digits, deep nesting, text that is not clean UTF-8, ...) read() is false and the caller reads the
// answer with the general JSON reader, so both ways give the same records.
class KXNoteTreePageReader
{
public:
    // Other: true, false, null, an object or an array.
    enum ValueType { String, Integer, Other };
    // One member of a folder object whose name is in the key list.
    struct Member
    {
        int key = -1;        // index in the key list
        ValueType type = Other;
        int start = 0;       // the value's text; strings without their quotes
        int length = 0;
        bool escaped = false; // a string holding backslash escapes
        qlonglong integer = 0;
    };

    // keys: the member names to keep of each folder object (plain ASCII).
    KXNoteTreePageReader(const QByteArray& text, const QList<QByteArray>& keys);

    // Checks and indexes the whole text; false when it is not plainly a page.
    bool read();
    // The page's "total" (0 when absent).
    qlonglong total() const { return m_total; }
    int folderCount() const { return m_folders.size(); }
    // False for an element of "folders" that is not an object.
    bool isObject(int nFolder) const { return m_folders.at(nFolder) >= 0; }
    // The kept members of folder nFolder, in the order of the text.
    const Member* membersBegin(int nFolder) const;
    const Member* membersEnd(int nFolder) const;
    // The text of a String member, escapes decoded.
    QString text(const Member& member) const;
    // The JSON text of a member's value.
    QByteArray json(const Member& member) const;

private:
    void skipSpace();
    bool expect(char c);
    bool readName(int& nStart, int& nLength);
    bool readString(int& nStart, int& nLength, bool& bEscaped);
    bool readNumber(Member& member);
    bool skipValue(int nDepth);
    bool readRoot();
    bool readData();
    bool readFolders();
    bool readFolder();
    bool isName(int nStart, int nLength, const char* name) const;

    const QByteArray m_text;
    const char* const m_begin;
    const char* const m_end;
    const char* m_p;
    const QList<QByteArray> m_keys;
    QVector<Member> m_members;
    QVector<int> m_folders;   // first member of each folder, -1 for a non-object
    QVector<int> m_folderEnd; // one past its last member
    qlonglong m_total = 0;
};

#endif
