/*
 * Walks a fixed table of installed documentation directories and turns each page into a title and
 * an HTML body. load() drives the work: for each set it lists the files, checks that there are
 * enough of them and hands them one by one to the reader for the set's format; the first failure
 * ends the whole load. HTML pages are cut up with regular expressions, manual pages are unpacked
 * with zlib and converted by KXRoffText. The readers are static and need no loaded corpus, so they
 * also work on a single file.
 */
#include "tests/support/kxdocumentcorpus.h"

#include "tests/support/kxrofftext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <zlib.h>

namespace {

enum class Format { Html, Roff };

struct Set {
    const char* package;
    const char* dir;
    bool bSubfolders;   // the pages sit one folder below dir (the Qt manual: one per module)
    const char* filter;
    Format format;
    int nAtLeast;       // fewer pages than this: the package is missing or incomplete
};

const Set sets[] = {
    {"postgresql-doc-15", "/usr/share/doc/postgresql-doc-15/html", false, "*.html", Format::Html, 1000},
    {"qtbase5-doc-html", "/usr/share/qt5/doc", true, "*.html", Format::Html, 2000},
    {"manpages-zh", "/usr/share/man/zh_CN/man1", false, "*.gz", Format::Roff, 250},
};

// A manual page is at most a few hundred KiB; more is no manual page.
const qint64 maxPageBytes = 8 * 1024 * 1024;

// Both listings are sorted by name, so the same installed files give the same order of documents
// on each run. A missing directory gives an empty list and no error here; load() notices it
// through the page count.
QStringList filesOf(const Set& set)
{
    QStringList dirs;
    if (set.bSubfolders) {
        const QDir top(QString::fromUtf8(set.dir));
        for (const QString& sSub : top.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            dirs << top.filePath(sSub);
    } else {
        dirs << QString::fromUtf8(set.dir);
    }
    QStringList files;
    for (const QString& sDir : dirs) {
        const QDir dir(sDir);
        for (const QString& sName : dir.entryList({QString::fromUtf8(set.filter)}, QDir::Files, QDir::Name))
            files << dir.filePath(sName);
    }
    return files;
}

// Appends to data without clearing it, so the caller passes an empty array.
bool gunzip(const QString& sFile, QByteArray& data)
{
    gzFile file = gzopen(QFile::encodeName(sFile).constData(), "rb");
    if (!file)
        return false;
    char buffer[65536];
    int nRead = 0;
    while ((nRead = gzread(file, buffer, sizeof(buffer))) > 0 && data.size() < maxPageBytes)
        data.append(buffer, nRead);
    // Zero means that the loop reached the end of the data. When the size limit ends the loop
    // instead, nRead still holds the positive count of a chunk that was read but not appended, so
    // a page over the limit fails just as a read error (-1) does.
    const bool bOk = nRead == 0;
    gzclose(file);
    return bOk;
}

} // namespace

QStringList KXDocumentCorpus::packages()
{
    QStringList names;
    for (const Set& set : sets)
        names << QString::fromUtf8(set.package);
    return names;
}

// A failed load leaves the pages read up to then in documents(); the next call starts by clearing
// them.
bool KXDocumentCorpus::load(QString& sError)
{
    m_documents.clear();
    for (const Set& set : sets) {
        const QStringList files = filesOf(set);
        const QString sPackage = QString::fromUtf8(set.package);
        // Checked before the first page of the set is read. With 249 files the manpages-zh set
        // fails here, with 250 it goes on.
        if (files.size() < set.nAtLeast) {
            sError = QStringLiteral("%1 pages in %2 (at least %3 expected): install the Debian package %4"
                                    " (scripts/setup-debian.sh lists it; a dpkg path-exclude of /usr/share/doc"
                                    " or /usr/share/man drops its files even when it is installed)")
                         .arg(files.size()).arg(QString::fromUtf8(set.dir)).arg(set.nAtLeast).arg(sPackage);
            return false;
        }
        for (const QString& sFile : files) {
            Document document;
            document.set = sPackage;
            const bool bOk = set.format == Format::Html ? readHtmlPage(sFile, document) : readManPage(sFile, document);
            if (!bOk) {
                sError = QStringLiteral("cannot read %1 (package %2)").arg(sFile, sPackage);
                return false;
            }
            m_documents << document;
        }
    }
    return true;
}

// Works in a single pass and never looks at its own output again, so "&amp;lt;" becomes "&lt;" and
// not "<". Names are matched with their case.
QString KXDocumentCorpus::decodeEntities(const QString& sText)
{
    static const QRegularExpression entity(QStringLiteral("&(#[0-9]+|#[xX][0-9a-fA-F]+|[a-zA-Z]+);"));
    static const QHash<QString, QString> named = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "},
        {"mdash", "\u2014"}, {"ndash", "\u2013"}, {"copy", "\u00a9"}, {"reg", "\u00ae"}, {"trade", "\u2122"},
        {"hellip", "\u2026"}, {"rsquo", "\u2019"}, {"lsquo", "\u2018"}, {"ldquo", "\u201c"}, {"rdquo", "\u201d"},
    };
    QString sOut;
    int nAt = 0;
    for (auto it = entity.globalMatch(sText); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        sOut += sText.midRef(nAt, match.capturedStart() - nAt);
        const QString sName = match.captured(1);
        // The entity as written is the fallback for unknown names and unusable numbers.
        QString sDecoded = match.captured(0);
        if (sName.startsWith(QLatin1Char('#'))) {
            // "#x4E2D" is read from index 2 in base 16, "#39" from index 1 in base 10.
            const bool bHex = sName.size() > 1 && (sName.at(1) == QLatin1Char('x') || sName.at(1) == QLatin1Char('X'));
            bool bOk = false;
            const uint nCode = sName.mid(bHex ? 2 : 1).toUInt(&bOk, bHex ? 16 : 10);
            // toUInt clears bOk when the number does not fit; zero and values past the last
            // Unicode code point are left as written too.
            if (bOk && nCode > 0 && nCode <= 0x10ffff)
                sDecoded = QString::fromUcs4(&nCode, 1);
        } else if (named.contains(sName)) {
            sDecoded = named.value(sName);
        }
        sOut += sDecoded;
        nAt = match.capturedEnd();
    }
    return sOut + sText.midRef(nAt);
}

bool KXDocumentCorpus::readHtmlPage(const QString& sFile, Document& document)
{
    static const QRegularExpression title(QStringLiteral("<title[^>]*>(.*?)</title>"),
                                          QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression bodyStart(QStringLiteral("<body[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    QFile file(sFile);
    if (file.size() > maxPageBytes || !file.open(QIODevice::ReadOnly))
        return false;
    const QString sHtml = QString::fromUtf8(file.readAll());
    const QRegularExpressionMatch titleMatch = title.match(sHtml);
    const QRegularExpressionMatch startMatch = bodyStart.match(sHtml);
    if (!titleMatch.hasMatch() || !startMatch.hasMatch())
        return false;
    // The last closing tag counts, so the same text earlier in the page, say in a script, does not
    // cut the body short. Without one the body runs to the end of the page.
    const int nEnd = sHtml.lastIndexOf(QLatin1String("</body>"), -1, Qt::CaseInsensitive);
    document.file = sFile;
    // Decoding comes first so that white space written as an entity, such as "&#10;", is folded as
    // well.
    document.title = decodeEntities(titleMatch.captured(1)).simplified();
    document.body = sHtml.mid(startMatch.capturedEnd(), nEnd < 0 ? -1 : nEnd - startMatch.capturedEnd());
    return !document.title.isEmpty();
}

bool KXDocumentCorpus::readManPage(const QString& sFile, Document& document)
{
    QByteArray source;
    if (!gunzip(sFile, source))
        return false;
    const KXRoffText text(QString::fromUtf8(source));
    // "cp.1.gz": the command is the name up to the section.
    QString sCommand = QFileInfo(sFile).fileName();
    // Three characters go unchecked, so the name must end in ".gz", as the set's filter ensures.
    // Cutting at the last dot then keeps earlier ones: "mkfs.ext4.1.gz" gives "mkfs.ext4".
    sCommand.chop(3);
    sCommand = sCommand.left(sCommand.lastIndexOf(QLatin1Char('.')));
    const QString sDescription = text.description();
    document.file = sFile;
    document.title = sDescription.isEmpty() ? sCommand : sCommand + QStringLiteral(" - ") + sDescription;
    // Titles are at most 255 characters.
    document.title = document.title.left(255).trimmed();
    document.body = text.html();
    return !document.body.isEmpty();
}
