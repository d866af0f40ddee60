#ifndef KXROFFTEXT_H
#define KXROFFTEXT_H

#include <QString>
#include <QStringList>
#include <QVector>

// The readable text of a manual page's roff source (man and mdoc macros): requests and
// font, size and string escapes dropped, special characters spelled out, the text as
// paragraphs with the section headings among them. Enough for reading and searching;
// no layout.
class KXRoffText
{
public:
    struct Paragraph {
        bool bHeading = false;
        QString text;
    };

    explicit KXRoffText(const QString& sSource);

    const QVector<Paragraph>& paragraphs() const { return m_paragraphs; }
    // The description of the NAME section ("复制文件和目录" of "cp \- 复制文件和目录");
    // empty when the page has none.
    QString description() const;
    // The paragraphs as HTML: <h2> for headings, <p> for text, escaped.
    QString html() const;

    // One line's text: escapes resolved, a trailing comment dropped.
    static QString plainLine(const QString& sLine);

private:
    void readLines(const QString& sSource);
    void request(const QString& sName, const QStringList& args);
    void append(const QString& sText);
    void breakParagraph();

    QVector<Paragraph> m_paragraphs;
    Paragraph m_current;
    bool m_bHeadingLine = false;
    QString m_mdocName;   // a section request without text: the next line is its heading
};

#endif
