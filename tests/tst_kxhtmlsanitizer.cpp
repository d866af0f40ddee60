// The allow-list cleaning of note page bodies.
#include "server/kxhtmlsanitizer.h"

#include "tests/support/kxeditorforms.h"

#include <QtTest>

// Feeds markup to KXHtmlSanitizer and compares the exact text that comes back. Qt Test pairs a
// test with the function of the same name ending in _data and runs it once for each row added
// there, so most cases are a row of input and expected output. The sanitizer is tested on mixed
// and malformed markup and on the editor's own forms, which must pass unchanged. The plain text is
// checked both directly and after sanitizing, and a last test without rows bounds the time taken
// on large input.
class TstKXHtmlSanitizer : public QObject
{
    Q_OBJECT

private slots:
    void sanitize_data();
    void sanitize();
    void editorFormsPassUnchanged_data();
    void editorFormsPassUnchanged();
    void plainText_data();
    void plainText();
    void hostileVolume();
};

// Rows are raw input and exact expected output, so quoting, letter case and attribute order count
// too. An expected change in the sanitizer's output has to be made here as well.
void TstKXHtmlSanitizer::sanitize_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::newRow("formatting kept") << "<p>a <b>b</b> <i>c</i><br></p>" << "<p>a <b>b</b> <i>c</i><br></p>";
    QTest::newRow("tags lower-cased") << "<P><STRONG>x</STRONG></P>" << "<p><strong>x</strong></p>";
    QTest::newRow("script dropped with content") << "a<script>alert(1)</script>b" << "ab";
    // The end tag is recognised despite its mixed case and the blank before its bracket.
    QTest::newRow("script upper case") << "a<SCRIPT src=x>alert(1)</ScRiPt >b" << "ab";
    // Without an end tag, everything up to the end of the input belongs to the script and goes
    // with it.
    QTest::newRow("unclosed script") << "a<script>alert(1)" << "a";
    QTest::newRow("style dropped") << "<style>*{}</style>x" << "x";
    QTest::newRow("iframe dropped") << "<iframe src=\"https://x\">inner</iframe>y" << "y";
    QTest::newRow("object and embed") << "<object data=x><embed src=y></object>z" << "z";
    // The inner script's end must not end the dropping of the svg around it; text resumes after
    // </svg>.
    QTest::newRow("svg with script") << "<svg><script>alert(1)</script></svg>ok" << "ok";
    QTest::newRow("event handler") << "<p onclick=\"x()\" title=\"t\">p</p>" << "<p title=\"t\">p</p>";
    // An unquoted value ends at the blank, and the kept one is written back in double quotes.
    QTest::newRow("event handler unquoted") << "<img src=attachments/0a1b onerror=alert(1)>" << "<img src=\"attachments/0a1b\">";
    QTest::newRow("style attribute") << "<span style=\"background:url(javascript:x)\">s</span>" << "<span>s</span>";
    // A refused address costs the link its href, while the element and its text stay.
    QTest::newRow("javascript link") << "<a href=\"javascript:alert(1)\">l</a>" << "<a>l</a>";
    // Browsers ignore leading blanks and tabs inside a URL and the case of its scheme, so this
    // address would still run as a script.
    QTest::newRow("javascript link, spaces and case") << "<a href=\" JaVa\tScript:alert(1)\">l</a>" << "<a>l</a>";
    // &#x61; is "a" and &colon; is ":", so the scheme appears only once the entities are decoded.
    QTest::newRow("javascript link, entities") << "<a href=\"jav&#x61;script&colon;alert(1)\">l</a>" << "<a>l</a>";
    // Browsers read &NewLine; as a line feed and drop it from the URL, so the href has to go even
    // if the name is not known here.
    QTest::newRow("unknown entity in link") << "<a href=\"javascript&NewLine;:x\">l</a>" << "<a>l</a>";
    QTest::newRow("vbscript link") << "<a href=\"vbscript:x\">l</a>" << "<a>l</a>";
    QTest::newRow("data link") << "<a href=\"data:text/html,<script>\">l</a>" << "<a>l</a>";
    QTest::newRow("https link") << "<a href=\"https://a.example/?q=1&amp;r=2\">l</a>" << "<a href=\"https://a.example/?q=1&amp;r=2\">l</a>";
    // An address without a scheme is kept in links, whereas images are held to a narrower set of
    // relative paths, as the rows below show.
    QTest::newRow("relative link") << "<a href=\"notes/1#top\">l</a>" << "<a href=\"notes/1#top\">l</a>";
    QTest::newRow("attachment image") << "<img src=\"../attachments/9f3c\" alt=\"a\">" << "<img src=\"../attachments/9f3c\" alt=\"a\">";
    QTest::newRow("attachment image, page-relative") << "<img src=\"attachments/9f3c\">" << "<img src=\"attachments/9f3c\">";
    QTest::newRow("https image") << "<img src=\"https://a.example/p.png\">" << "<img src=\"https://a.example/p.png\">";
    // There is no alt text here, so the image vanishes and "a" and "b" meet.
    QTest::newRow("data image dropped") << "a<img src=\"data:image/png;base64,AAAA\">b" << "ab";
    QTest::newRow("svg data image dropped") << "<img src=\"data:image/svg+xml;base64,AAAA\">" << "";
    QTest::newRow("other relative image dropped") << "<img src=\"../page-api/x\">" << "";
    // The path starts like an attachment's, but its ".." leads back out to ../page-api/x, so
    // testing the prefix alone would not do.
    QTest::newRow("attachment path escape dropped") << "<img src=\"../attachments/../page-api/x\">" << "";
    // A dropped image leaves its alt text in its place, as text.
    QTest::newRow("image without source leaves its alt") << "<img alt=\"x\">" << "x";
    QTest::newRow("relative image leaves its alt") << "<p>see <img src=\"images/gin.png\" alt=\"GIN internals\" width=\"40\"> here</p>"
                                                   << "<p>see GIN internals here</p>";
    // The alt is decoded to "a & b" and escaped again as text, which gives back the same
    // characters.
    QTest::newRow("script image leaves its alt") << "<img src=\"javascript:alert(1)\" onerror=\"x()\" alt=\"a &amp; b\">" << "a &amp; b";
    // In text the angle brackets are escaped and the double quote may stay as it is; inside an
    // attribute value, as in the breakout row below, the quote must become &quot;.
    QTest::newRow("alt markup stays text") << "<img src=\"x.png\" alt='<script>alert(1)</script>\"'>" << "&lt;script&gt;alert(1)&lt;/script&gt;\"";
    // Decoding once gives "<b> &amp;", which escapes to the expected text. A second decoding would
    // lose an "amp;" from the end.
    QTest::newRow("alt entities decoded once") << "<img src=\"x.png\" alt=\"&lt;b&gt; &amp;amp;\">" << "&lt;b&gt; &amp;amp;";
    QTest::newRow("attribute quote breakout") << "<img src=\"attachments/1\" alt='\"><script>x</script>'>" << "<img src=\"attachments/1\" alt=\"&quot;&gt;&lt;script&gt;x&lt;/script&gt;\">";
    // Definition lists keep their terms and details, nested too, with the attributes every tag may have.
    QTest::newRow("definition list kept") << "<dl><dt>Term</dt><dd><p>details</p></dd></dl>" << "<dl><dt>Term</dt><dd><p>details</p></dd></dl>";
    // Here class and lang survive but id does not, and upper-case tags come out in lower case.
    QTest::newRow("definition list nested") << "<DL class=\"variablelist\" id=\"x\"><DT lang=\"en\"><span class=\"term\"><code>-a</code><br><code>--all</code></span></DT>"
                                               "<DD><dl><dt>inner</dt><dd>text</dd></dl></DD></DL>"
                                            << "<dl class=\"variablelist\"><dt lang=\"en\"><span class=\"term\"><code>-a</code><br><code>--all</code></span></dt>"
                                               "<dd><dl><dt>inner</dt><dd>text</dd></dl></dd></dl>";
    QTest::newRow("definition list handlers removed")
        << "<dl onclick=\"x()\" style=\"color:red\"><dt onmouseover='y()' title=\"t\">t</dt><dd onfocus=z() tabindex=1>d<script>w()</script></dd></dl>"
        << "<dl><dt title=\"t\">t</dt><dd>d</dd></dl>";
    QTest::newRow("definition list attribute breakout") << "<dt class='\"><script>x</script>'>t</dt>"
                                                        << "<dt class=\"&quot;&gt;&lt;script&gt;x&lt;/script&gt;\">t</dt>";
    // Code elements that touch are one run of code; the first one's attributes stay.
    QTest::newRow("adjacent code joined") << "<p><code class=\"x\">a</code><code>b</code><code class=\"y\">c</code></p>"
                                          << "<p><code class=\"x\">abc</code></p>";
    // The kbd tags, the comment and the var are absent from the output, so the code elements touch
    // there although they did not in the input.
    QTest::newRow("code joined across dropped wrappers") << "<code>a</code></kbd><!-- c --><kbd><code>b</code><var></var><code>c</code>"
                                                         << "<code>abc</code>";
    QTest::newRow("code joined with wrappers inside") << "<code><span class=\"k\">a</span></code><code><a href=\"#x\" onclick=\"y()\">b</a></code>"
                                                      << "<code><span class=\"k\">a</span><a href=\"#x\">b</a></code>";
    QTest::newRow("code joined across a dropped image") << "<code>a</code><img src=\"x.png\"><code>b</code>" << "<code>ab</code>";
    // A blank, a kept empty element and the alt text of a dropped image each keep two runs apart.
    // The image in the row above leaves nothing behind, so there the runs join.
    QTest::newRow("code apart stays apart") << "<code>a</code> <code>b</code><em></em><code>c</code><img src=\"x.png\" alt=\"i\"><code>d</code>"
                                            << "<code>a</code> <code>b</code><em></em><code>c</code>i<code>d</code>";
    // The first end tag closes no open code element. Joining here would remove the start tag of
    // the second one and leave its end tag without a partner.
    QTest::newRow("stray code end not joined") << "a</code><code>b</code>" << "a</code><code>b</code>";
    QTest::newRow("code in a code block joined") << "<pre><code>a</code><code>b</code></pre>" << "<pre><code>ab</code></pre>";
    // The value "x" is not a number, so rowspan is dropped while colspan stays.
    QTest::newRow("numeric attribute") << "<td colspan=\"2\" rowspan=\"x\">c</td>" << "<td colspan=\"2\">c</td>";
    // Unlike script or style, a tag that is merely not allowed loses its tags and keeps its
    // content.
    QTest::newRow("unknown tag keeps text") << "<form action=x><input value=1>text</form>" << "text";
    QTest::newRow("comment dropped") << "a<!-- <script>x</script> -->b" << "ab";
    QTest::newRow("doctype dropped") << "<!DOCTYPE html>x" << "x";
    // A "<" followed by a blank starts no tag and is escaped as text.
    QTest::newRow("stray angle brackets") << "1 < 2 > 0" << "1 &lt; 2 &gt; 0";
    // A tag cut off by the end of the input is completed, but no end tag is added for it.
    QTest::newRow("cut tag") << "x<b" << "x<b>";
    QTest::newRow("void end tag dropped") << "a</br>b" << "ab";
    // The first of two equal attributes counts, as in browsers; the second must not replace it.
    QTest::newRow("duplicate attribute") << "<a href=\"/a\" href=\"javascript:x\">l</a>" << "<a href=\"/a\">l</a>";
    // Both attributes are dropped on a paragraph; the rows below keep data-type on ul and li, and
    // data-checked on li.
    QTest::newRow("check state only on list items") << "<p data-checked=\"true\" data-type=\"taskItem\">x</p>" << "<p>x</p>";
    QTest::newRow("check list type escaped") << "<ul data-type='\"><script>x</script>' onclick=\"y()\"><li>a</li></ul>"
                                             << "<ul data-type=\"&quot;&gt;&lt;script&gt;x&lt;/script&gt;\"><li>a</li></ul>";
    // The label and the input go, but the empty span inside the label is an allowed element and
    // remains.
    QTest::newRow("check box controls dropped")
        << "<li data-checked=\"true\" data-type=\"taskItem\"><label><input type=\"checkbox\" checked=\"checked\"><span></span></label><div><p>x</p></div></li>"
        << "<li data-checked=\"true\" data-type=\"taskItem\"><span></span><div><p>x</p></div></li>";
    // A col is a void element: it comes out without an end tag.
    QTest::newRow("table styles dropped") << "<table style=\"min-width: 50px\"><colgroup><col style=\"min-width: 25px\"></colgroup><tbody></tbody></table>"
                                          << "<table><colgroup><col></colgroup><tbody></tbody></table>";
    QTest::newRow("link target and rel dropped") << "<a target=\"_blank\" rel=\"noopener\" href=\"https://a.example\">l</a>"
                                                 << "<a href=\"https://a.example\">l</a>";
    // Multi-byte UTF-8 sequences must come through whole.
    QTest::newRow("unicode text") << QString::fromUtf8("<p>笔记 ✓</p>") << QString::fromUtf8("<p>笔记 ✓</p>");
    // Controls other than HTML's white space go, in text and in attributes alike.
    QTest::newRow("controls dropped") << QStringLiteral("<p>a") + QChar(0) + "b" + QChar(0x1b) + "c" + QChar(0x7f) + "</p>"
                                      << "<p>abc</p>";
    QTest::newRow("control in an attribute") << QStringLiteral("<a href=\"/x") + QChar(0) + "y\">l</a>"
                                             << "<a href=\"/xy\">l</a>";
    // Tab, line feed, carriage return and form feed are control characters too, but HTML counts
    // them as white space.
    QTest::newRow("white space kept") << "<pre>a\tb\nc\r\nd\fe</pre>" << "<pre>a\tb\nc\r\nd\fe</pre>";
    // Blocks of other documents stay blocks, so their texts do not run together.
    QTest::newRow("sections as blocks") << "<section class=\"s\" onclick=\"x\">a</section><article>b</article>"
                                        << "<div class=\"s\">a</div><div>b</div>";
    QTest::newRow("nav, header, footer") << "<header>h</header><nav>n</nav><FOOTER>f</FOOTER>"
                                         << "<div>h</div><div>n</div><div>f</div>";
}

void TstKXHtmlSanitizer::sanitize()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QCOMPARE(QString::fromStdString(KXHtmlSanitizer::sanitize(input.toStdString())), output);
}

// The rows come from the shared list kxEditorForms, so a form added there is tested here without
// further change.
void TstKXHtmlSanitizer::editorFormsPassUnchanged_data()
{
    QTest::addColumn<QString>("html");
    for (const KXEditorForm& form : kxEditorForms)
        QTest::newRow(form.name) << QString::fromUtf8(form.html);
}

// Every node and mark the page editor writes is kept exactly as written.
void TstKXHtmlSanitizer::editorFormsPassUnchanged()
{
    QFETCH(QString, html);
    // The input is also the expected output, so even reordered attributes or different quotes
    // would fail.
    QCOMPARE(QString::fromStdString(KXHtmlSanitizer::sanitize(html.toStdString())), html);
}

void TstKXHtmlSanitizer::plainText_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");
    // The entity is decoded, the line feeds and blanks shrink to one blank, and the edge between
    // heading and paragraph counts as one blank too.
    QTest::newRow("blocks apart, white space as one") << "<h1>Title</h1><p>one&amp;two\n\n three</p>"
                                                      << "Title one&two three";
    // What the search finds: inline markup inside a word leaves the word whole.
    QTest::newRow("inline markup joins") << "<p>Q<b>Timer</b>::single<i>Shot</i> pg_<span></span>dump</p>"
                                         << "QTimer::singleShot pg_dump";
    QTest::newRow("links and code join") << "<p><a href=\"x\">QAbstract</a><code>ItemModel</code></p>"
                                         << "QAbstractItemModel";
    // Cell, item and br boundaries each give one blank, even where several tags meet, as between
    // "b" and "c", and none is left at the ends.
    QTest::newRow("cells, items and breaks apart") << "<table><tr><td>a</td><td>b</td></tr></table><ul><li>c</li>"
                                                      "<li>d</li></ul>e<br>f"
                                                   << "a b c d e f";
    QTest::newRow("terms and details apart") << "<dl><dt>-a</dt><dd>all</dd></dl>" << "-a all";
    // Two no-break spaces become a single ordinary blank.
    QTest::newRow("no-break space is a blank") << "<p>a&nbsp;&nbsp;b</p>" << "a b";
    // Upper-case P still separates and upper-case B still joins, so telling blocks from inline
    // markup must not depend on case.
    QTest::newRow("upper-case tags") << "<P>x</P><P>y<B>z</B></P>" << "x yz";
}

void TstKXHtmlSanitizer::plainText()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(KXHtmlSanitizer::plainText(html.toStdString())), text);
    // The same after the sanitizer: blocks of other documents stay apart.
    const QString sSanitized = QString::fromStdString(KXHtmlSanitizer::sanitize(html.toStdString()));
    // Sanitizing must neither add nor lose a word boundary, nor change how entities decode, so the
    // same text is expected again.
    QCOMPARE(QString::fromStdString(KXHtmlSanitizer::plainText(sSanitized.toStdString())), text);
}

void TstKXHtmlSanitizer::hostileVolume()
{
    // Many unclosed dropped elements must not make the walk quadratic.
    std::string sInput;
    for (int i = 0; i < 50000; ++i)
        sInput += "<script>x";
    QElapsedTimer clock;
    clock.start();
    // The first script is never closed, so it takes in the whole input, 450,000 characters, and
    // nothing is left.
    QCOMPARE(KXHtmlSanitizer::sanitize(sInput), std::string());
    std::string sNested;
    for (int i = 0; i < 100000; ++i)
        sNested += "<b><i onclick=x>";
    // These are 200,000 start tags with no end tag. Just getting through them with some output is
    // asked for, not a particular text.
    QVERIFY(!KXHtmlSanitizer::sanitize(sNested).empty());
    // The clock started before the first call, so the five seconds cover both inputs together,
    // including the building of the second.
    QVERIFY(clock.elapsed() < 5000);
}

// Runs with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TstKXHtmlSanitizer)
#include "tst_kxhtmlsanitizer.moc"
