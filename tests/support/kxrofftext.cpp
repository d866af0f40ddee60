/*
 * Turns the roff source of a manual page, with man or mdoc macros, into a list of plain paragraphs
 * and headings. The constructor does all the work: readLines() joins and sorts the lines,
 * plainLine() resolves escapes, and request() decides what a macro adds. Text gathers in m_current
 * through append() until breakParagraph() moves it to m_paragraphs. description() and html() just
 * read that finished list.
 */
#include "tests/support/kxrofftext.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace {

// Special characters (\(xx, \[xx]) and the predefined strings (\*(xx) pages use.
const QHash<QString, QString>& specialCharacters()
{
    static const QHash<QString, QString> table = {
        {"lq", "\u201c"}, {"rq", "\u201d"}, {"oq", "\u2018"}, {"cq", "\u2019"}, {"aq", "'"},
        {"dq", "\""}, {"em", "\u2014"}, {"en", "\u2013"}, {"hy", "-"}, {"mi", "-"},
        {"pl", "+"}, {"bu", "\u2022"}, {"co", "\u00a9"}, {"rg", "\u00ae"}, {"tm", "\u2122"},
        {"de", "\u00b0"}, {"mu", "\u00d7"}, {"di", "\u00f7"}, {"+-", "\u00b1"}, {"<=", "\u2264"},
        {">=", "\u2265"}, {"!=", "\u2260"}, {"->", "\u2192"}, {"<-", "\u2190"}, {"ti", "~"},
        {"ha", "^"}, {"ba", "|"}, {"bv", "|"}, {"rs", "\\"}, {"sl", "/"}, {"fm", "\u2032"},
        {"ga", "`"}, {"aa", "\u00b4"}, {"ul", "_"}, {"Fo", "\u00ab"}, {"Fc", "\u00bb"},
        {"R", "\u00ae"}, {"Tm", "\u2122"}, {"ss", "\u00df"}, {"sq", "\u25a1"}, {"ci", "\u25cb"},
    };
    return table;
}

// mdoc macros that may stand inside another macro's arguments; their names are no text.
const QStringList& callableMacros()
{
    // Fl is listed too, but mdocText() handles it before it looks here, because it leaves a dash.
    static const QStringList names = {
        "Ad", "An", "Aq", "Ar", "At", "Bq", "Brq", "Bx", "Cm", "Dq", "Dv", "Em", "Er", "Ev", "Fa",
        "Fl", "Fn", "Ft", "Ic", "Li", "Lk", "Ms", "Mt", "Nm", "No", "Ns", "Oc", "Oo", "Op", "Pa",
        "Pq", "Ql", "Qq", "Sq", "Sx", "Sy", "Ta", "Tn", "Ux", "Va", "Xc", "Xo", "Xr",
    };
    return names;
}

// Requests that end the paragraph (and start a heading, for the section macros).
const QStringList sectionRequests = {"SH", "SS", "Sh", "Ss"};
// The lower-case names have to be listed, since request() ignores other lower-case requests. The
// no-fill requests just break the paragraph; lines inside such a block are still joined with
// blanks.
const QStringList breakingRequests = {"PP", "P", "LP", "Pp", "TP", "TQ", "IP", "HP", "sp", "Bl", "El",
                                      "Bd", "Ed", "RS", "RE", "nf", "fi", "EX", "EE", "It", "SY", "YS"};
// man's font macros: their arguments are text, alternating ones joined without blanks.
const QStringList fontRequests = {"B", "I", "R", "SM", "SB"};
// ".BR ls (1)" becomes "ls(1)".
const QStringList alternatingRequests = {"BR", "RB", "IR", "RI", "BI", "IB"};
// Upper-case requests that carry no text.
const QStringList silentRequests = {"TH", "Dd", "Dt", "Os", "UC", "PD", "UR", "MT", "Bk", "Ek", "Sm"};

// Reads a name after an escape: one character, "(xx" or "[name]"; nAt moves past it.
QString escapeName(const QString& sLine, int& nAt)
{
    if (nAt >= sLine.size())
        return QString();
    if (sLine.at(nAt) == QLatin1Char('(')) {
        const QString sName = sLine.mid(nAt + 1, 2);
        // nAt can end up past the end of a line cut short, so callers compare with < or >= and not
        // with equality.
        nAt += 3;
        return sName;
    }
    if (sLine.at(nAt) == QLatin1Char('[')) {
        const int nEnd = sLine.indexOf(QLatin1Char(']'), nAt);
        // Without a closing bracket the rest of the line is taken as the name.
        const QString sName = sLine.mid(nAt + 1, nEnd < 0 ? -1 : nEnd - nAt - 1);
        nAt = nEnd < 0 ? sLine.size() : nEnd + 1;
        return sName;
    }
    return sLine.mid(nAt++, 1);
}

// Skips a delimited argument ('…' or any other delimiter) after an escape such as \h.
void skipDelimited(const QString& sLine, int& nAt)
{
    if (nAt >= sLine.size())
        return;
    const QChar delimiter = sLine.at(nAt);
    // For \h'1n' this moves past the second quote; without a closing delimiter the rest of the
    // line is skipped.
    const int nEnd = sLine.indexOf(delimiter, nAt + 1);
    nAt = nEnd < 0 ? sLine.size() : nEnd + 1;
}

// \s10, \s-2, \s(12, \s[12]: a size change, no text.
void skipSize(const QString& sLine, int& nAt)
{
    if (nAt < sLine.size() && (sLine.at(nAt) == QLatin1Char('+') || sLine.at(nAt) == QLatin1Char('-')))
        ++nAt;
    if (nAt < sLine.size() && (sLine.at(nAt) == QLatin1Char('(') || sLine.at(nAt) == QLatin1Char('['))) {
        escapeName(sLine, nAt);
        return;
    }
    if (nAt < sLine.size() && sLine.at(nAt).isDigit()) {
        // Two digits belong to the size only when the first is 1 to 3: \s10 is skipped whole,
        // while in \s95 just the 9 is and the 5 stays as text.
        const bool bTwo = sLine.at(nAt) >= QLatin1Char('1') && sLine.at(nAt) <= QLatin1Char('3')
                          && nAt + 1 < sLine.size() && sLine.at(nAt + 1).isDigit();
        nAt += bTwo ? 2 : 1;
    }
}

QString special(const QString& sName)
{
    // A name of u and four hex digits is a code point: \[u2014] gives an em dash. If the digits do
    // not parse, the name is looked up like the others.
    if (sName.size() == 5 && sName.startsWith(QLatin1Char('u'))) {
        bool bOk = false;
        const uint nCode = sName.mid(1).toUInt(&bOk, 16);
        if (bOk)
            return QString::fromUcs4(&nCode, 1);
    }
    // An unknown name gives an empty string, so the character disappears from the text.
    return specialCharacters().value(sName);
}

// One escape at nAt (just past the backslash): its text; bComment when the rest is a comment.
QString escapeText(const QString& sLine, int& nAt, bool& bComment)
{
    // The caller makes sure that a character follows the backslash.
    const QChar c = sLine.at(nAt++);
    switch (c.unicode()) {
    case '"': case '#':
        bComment = true;
        return QString();
    // These take a name that is dropped with them: \fBls\fR leaves "ls".
    case 'f': case 'n': case 'g': case 'k': case 'm': case 'M': case 'V': case 'Y': case 'O': case 'F':
        escapeName(sLine, nAt);
        return QString();
    case 's':
        skipSize(sLine, nAt);
        return QString();
    case '(': case '[':
        // Steps back so that escapeName() sees the bracket and knows which form the name has.
        --nAt;
        return special(escapeName(sLine, nAt));
    case '*':
        // Predefined strings share the table of the characters, so \*(lq and \(lq give the same
        // quote.
        return special(escapeName(sLine, nAt));
    // The argument is dropped whole, even where it holds letters, as in \o'ab'.
    case 'h': case 'v': case 'w': case 'l': case 'L': case 'o': case 'b': case 'D': case 'X': case 'x':
    case 'Z': case 'N': case 'H': case 'S': case 'C': case 'A': case 'B': case 'R':
        skipDelimited(sLine, nAt);
        return QString();
    case 'e': case '\\':
        return QStringLiteral("\\");
    case ' ': case '~': case '0': case 't':
        return QStringLiteral(" ");
    // Just the escape itself goes; what follows it stays, so "\&.TH" gives ".TH".
    case '&': case ',': case '/': case '^': case '|': case 'c': case ':': case ')': case '%': case '{':
    case '}': case 'd': case 'u': case 'r': case 'a': case 'p': case 'z':
        return QString();
    // Other characters stand for themselves, above all \- for a dash and \. for a dot.
    default:
        return QString(c);
    }
}

// A request's arguments: blank-separated, "double quoted" ones may hold blanks ("" is a quote).
QStringList splitArguments(const QString& sText)
{
    QStringList args;
    int nAt = 0;
    while (nAt < sText.size()) {
        while (nAt < sText.size() && (sText.at(nAt) == QLatin1Char(' ') || sText.at(nAt) == QLatin1Char('\t')))
            ++nAt;
        if (nAt >= sText.size())
            break;
        QString sArg;
        if (sText.at(nAt) == QLatin1Char('"')) {
            // A quoted argument without its closing quote runs to the end of the line.
            for (++nAt; nAt < sText.size(); ++nAt) {
                if (sText.at(nAt) == QLatin1Char('"')) {
                    // Inside quotes a doubled one stands for one quote character: "say ""hi"""
                    // becomes say "hi".
                    if (nAt + 1 < sText.size() && sText.at(nAt + 1) == QLatin1Char('"')) {
                        sArg += QLatin1Char('"');
                        ++nAt;
                        continue;
                    }
                    ++nAt;
                    break;
                }
                sArg += sText.at(nAt);
            }
        } else {
            // A quote in the middle of an unquoted word is an ordinary character here.
            while (nAt < sText.size() && sText.at(nAt) != QLatin1Char(' ') && sText.at(nAt) != QLatin1Char('\t'))
                sArg += sText.at(nAt++);
        }
        // An argument written as "" is kept as an empty string, so the list can be non-empty
        // without holding any text.
        args << sArg;
    }
    return args;
}

// mdoc arguments as text: callable macro names dropped, Fl's flags given their dash.
QString mdocText(const QStringList& args)
{
    // The arguments Fl a Ar file become "-a file": the dash goes to the next word that is no macro
    // name.
    QStringList words;
    bool bFlag = false;
    for (const QString& sArg : args) {
        if (sArg == QLatin1String("Fl")) {
            if (bFlag)
                words << QStringLiteral("-");
            bFlag = true;
            continue;
        }
        if (callableMacros().contains(sArg))
            continue;
        words << (bFlag ? QLatin1Char('-') + sArg : sArg);
        bFlag = false;
    }
    // An Fl with nothing after it is a dash alone.
    if (bFlag)
        words << QStringLiteral("-");
    return words.join(QLatin1Char(' '));
}

} // namespace

KXRoffText::KXRoffText(const QString& sSource)
{
    readLines(sSource);
    // No request follows the last line, so the text still gathered has to be flushed here.
    breakParagraph();
}

// "\fBcp\fR \- copy" becomes "cp - copy". An escape that opens a comment ends the line, and a lone
// backslash at the end is dropped.
QString KXRoffText::plainLine(const QString& sLine)
{
    QString sText;
    bool bComment = false;
    for (int nAt = 0; nAt < sLine.size() && !bComment;) {
        if (sLine.at(nAt) != QLatin1Char('\\')) {
            sText += sLine.at(nAt++);
            continue;
        }
        if (++nAt >= sLine.size())
            break;
        sText += escapeText(sLine, nAt, bComment);
    }
    return sText;
}

void KXRoffText::readLines(const QString& sSource)
{
    QString sPending;
    bool bSkipping = false;   // inside a macro definition or .ig block, up to ".."
    for (const QString& sRaw : sSource.split(QLatin1Char('\n'))) {
        // A backslash at the end joins the next line.
        if (sRaw.endsWith(QLatin1Char('\\')) && !sRaw.endsWith(QLatin1String("\\\\"))) {
            // The joined text waits in sPending, so a request or text line is looked at only once
            // it is complete.
            sPending += sRaw.chopped(1);
            continue;
        }
        const QString sLine = sPending + sRaw;
        sPending.clear();
        // Macro bodies are dropped, not expanded; otherwise their lines would show up as page
        // text.
        if (bSkipping) {
            bSkipping = sLine.trimmed() != QLatin1String("..");
            continue;
        }
        if (!sLine.startsWith(QLatin1Char('.')) && !sLine.startsWith(QLatin1Char('\''))) {
            const bool bHeadingLine = m_bHeadingLine;
            if (!sLine.trimmed().isEmpty())
                append(plainLine(sLine));
            // A blank line ends the paragraph. A line that serves as the heading of an
            // argumentless section request ends it too, or the body text would run into the
            // heading.
            if (sLine.trimmed().isEmpty() || bHeadingLine)
                breakParagraph();
            continue;
        }
        // Trimming allows blanks between the dot and the name, as in ".  SH NAME".
        const QString sControl = sLine.mid(1).trimmed();
        if (sControl.startsWith(QLatin1String("\\\"")) || sControl.isEmpty())
            continue;
        const int nSpace = sControl.indexOf(QRegularExpression(QStringLiteral("\\s")));
        const QString sName = nSpace < 0 ? sControl : sControl.left(nSpace);
        if (sName == QLatin1String("de") || sName == QLatin1String("ig") || sName == QLatin1String("am")) {
            bSkipping = true;
            continue;
        }
        // Arguments are split before their escapes are resolved, so the blank from \~ or the quote
        // from \(dq does not divide an argument.
        QStringList args;
        for (const QString& sArg : splitArguments(nSpace < 0 ? QString() : sControl.mid(nSpace + 1)))
            args << plainLine(sArg);
        request(sName, args);
    }
}

// The order of the tests matters: names with a rule of their own, such as Nm, Op and Xr, have to
// come before the branch that treats remaining upper-case names as mdoc text.
void KXRoffText::request(const QString& sName, const QStringList& args)
{
    if (sectionRequests.contains(sName)) {
        // Has to come before the heading flag is set, because it replaces m_current with a fresh
        // paragraph.
        breakParagraph();
        m_current.bHeading = true;
        append(args.join(QLatin1Char(' ')));
        // Without arguments the heading is the next line.
        if (args.isEmpty())
            m_bHeadingLine = true;
        else
            breakParagraph();
        return;
    }
    if (breakingRequests.contains(sName)) {
        breakParagraph();
        // IP keeps its tag and drops the indent: ".IP \(bu 2" starts the paragraph with a bullet.
        // For requests not named here, such as ".sp 2", the arguments are layout and are left out.
        if (sName == QLatin1String("IP") && !args.isEmpty())
            append(args.first());
        else if (sName == QLatin1String("It") || sName == QLatin1String("SY"))
            append(mdocText(args));
        return;
    }
    if (fontRequests.contains(sName))
        append(args.join(QLatin1Char(' ')));
    else if (alternatingRequests.contains(sName))
        append(args.join(QString()));
    else if (sName == QLatin1String("Nm")) {
        // mdoc names the page once; a bare .Nm later stands for that name.
        if (m_mdocName.isEmpty() && !args.isEmpty())
            m_mdocName = args.first();
        // A bare .Nm before the name is known adds nothing, since append() ignores empty text.
        append(args.isEmpty() ? m_mdocName : mdocText(args));
    } else if (sName == QLatin1String("Nd"))
        append(QStringLiteral("- ") + mdocText(args));
    else if (sName == QLatin1String("Op") || sName == QLatin1String("OP"))
        append(QLatin1Char('[') + mdocText(args) + QLatin1Char(']'));
    else if (sName == QLatin1String("Xr") && args.size() >= 2)
        append(args.at(0) + QLatin1Char('(') + args.at(1) + QLatin1Char(')'));
    else if (!sName.isEmpty() && sName.at(0).isUpper() && !silentRequests.contains(sName))
        append(mdocText(args));
    // Anything else (lower-case requests: registers, strings, layout) carries no text.
}

void KXRoffText::append(const QString& sText)
{
    // Blank text must not add a separator either.
    if (sText.trimmed().isEmpty())
        return;
    if (!m_current.text.isEmpty())
        m_current.text += QLatin1Char(' ');
    m_current.text += sText;
}

// Several breaks in a row leave no empty paragraphs, since a paragraph without text is dropped.
// The reset also clears the heading flag, so what follows is body text again until a section
// request says otherwise.
void KXRoffText::breakParagraph()
{
    m_current.text = m_current.text.simplified();
    if (!m_current.text.isEmpty())
        m_paragraphs << m_current;
    m_current = Paragraph();
    m_bHeadingLine = false;
}

// The first heading that matches decides: its next paragraph gives the description, or the result
// is empty. The pattern is not anchored, so a longer heading that contains one of the names counts
// as well.
QString KXRoffText::description() const
{
    static const QRegularExpression nameHeading(QStringLiteral("NAME|名称|名字|命令名|名 称"),
                                                QRegularExpression::CaseInsensitiveOption);
    // "cp - 复制…", "ac  - 输出…", "wall -- 向…", "xpdf -Portable…": the text after the first dash.
    static const QRegularExpression dash(QStringLiteral("\\s[-\u2013\u2014]{1,2}\\s*"));
    // Stops one short of the end, because the paragraph after the heading is read too.
    for (int i = 0; i + 1 < m_paragraphs.size(); ++i) {
        if (!m_paragraphs.at(i).bHeading || !nameHeading.match(m_paragraphs.at(i).text).hasMatch())
            continue;
        // A heading right after the name heading means that the name section has no text.
        const QString sLine = m_paragraphs.at(i + 1).bHeading ? QString() : m_paragraphs.at(i + 1).text;
        // The dash needs a blank before it, so the hyphen in "apt-get - package tool" is passed
        // over and "package tool" remains.
        const QRegularExpressionMatch match = dash.match(sLine);
        return match.hasMatch() ? sLine.mid(match.capturedEnd()).trimmed() : QString();
    }
    return QString();
}

QString KXRoffText::html() const
{
    QString sHtml;
    for (const Paragraph& paragraph : m_paragraphs) {
        const char* sTag = paragraph.bHeading ? "h2" : "p";
        // Both values go into one arg() call, so a "%1" in the page text is not taken for a
        // placeholder. Escaping keeps < and & of the page from becoming markup.
        sHtml += QStringLiteral("<%1>%2</%1>").arg(QLatin1String(sTag), paragraph.text.toHtmlEscaped());
    }
    return sHtml;
}
