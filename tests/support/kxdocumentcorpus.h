#ifndef KXDOCUMENTCORPUS_H
#define KXDOCUMENTCORPUS_H

#include <QString>
#include <QStringList>
#include <QVector>

// Real documents to search in, from Debian's documentation packages: the PostgreSQL 15
// manual (postgresql-doc-15), the Qt 5 manual (qtbase5-doc-html) and the Chinese manual
// pages of section 1 (manpages-zh). An HTML page becomes its <title> (white space
// folded) and what is inside its <body>; a manual page becomes "cp - 复制文件和目录"
// (its command and the description of its NAME section) and its text as paragraphs.
class KXDocumentCorpus
{
public:
    struct Document {
        QString set;     // which package it comes from: "postgresql-doc-15", ...
        QString file;
        QString title;
        QString body;    // HTML
    };

    // Reads every set; false with a message naming the package to install when one is
    // missing or unreadable (nothing is skipped quietly).
    bool load(QString& sError);
    const QVector<Document>& documents() const { return m_documents; }
    // The package names of the sets, in the order they are read.
    static QStringList packages();

    // The decoded text of an HTML fragment's entities (&amp;, &#39;, &#x4E2D; ...).
    static QString decodeEntities(const QString& sText);
    static bool readHtmlPage(const QString& sFile, Document& document);
    static bool readManPage(const QString& sFile, Document& document);

private:
    QVector<Document> m_documents;
};

#endif
