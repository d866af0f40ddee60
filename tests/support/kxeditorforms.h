/*
 * Holds a constant table that pairs a name with one HTML fragment, for tests to loop over. The
 * fragments run from single blocks and marks to nested lists, tables and images, with edge cases
 * such as an empty paragraph and escaped markup among them. The array is static, so each source
 * file that includes the header gets its own copy.
 */
#ifndef KXEDITORFORMS_H
#define KXEDITORFORMS_H

// The stored form of every node and mark the note page editor writes: the service's
// sanitizer must keep each unchanged, and the editor must open and write it back as is.
struct KXEditorForm {
    // No two entries share a name, so it is enough to tell which form a check was working on.
    const char* name;
    // Meant for comparison character by character, so attribute order, entities and spelled-out
    // defaults such as colspan="1" all matter.
    const char* html;
};

// There is no end marker and no separate count: a range-based for loop picks up a new entry by
// itself. Keep new names distinct and write the fragment exactly as it is stored, without added
// white space between tags.
static const KXEditorForm kxEditorForms[] = {
    {"paragraph", "<p>plain text</p>"},
    {"empty paragraph", "<p>a</p><p></p><p>b</p>"},
    {"heading 1", "<h1>One</h1>"},
    {"heading 2", "<h2>Two</h2>"},
    {"heading 3", "<h3>Three</h3>"},
    {"bold", "<p><strong>bold</strong></p>"},
    {"italic", "<p><em>italic</em></p>"},
    {"underline", "<p><u>underline</u></p>"},
    {"strike", "<p><s>strike</s></p>"},
    {"inline code", "<p>run <code>make</code> now</p>"},
    {"marks nested", "<p><strong><em><u>all</u></em></strong> three</p>"},
    {"link", "<p>see <a href=\"https://example.org/a?b=1&amp;c=2\">the site</a></p>"},
    {"mail link", "<p><a href=\"mailto:alice@example.org\">mail</a></p>"},
    {"hard break", "<p>line one<br>line two</p>"},
    {"bullet list", "<ul><li><p>one</p></li><li><p>two</p><ul><li><p>nested</p></li></ul></li></ul>"},
    {"numbered list", "<ol><li><p>first</p></li><li><p>second</p></li></ol>"},
    {"numbered list from 3", "<ol start=\"3\"><li><p>third</p></li></ol>"},
    {"check list", "<ul data-type=\"taskList\"><li data-checked=\"true\" data-type=\"taskItem\"><p>done</p></li>"
                   "<li data-checked=\"false\" data-type=\"taskItem\"><p>open</p></li></ul>"},
    {"definition list", "<dl><dt>Term</dt><dd><p>details</p></dd></dl>"},
    {"definition list nested", "<dl><dt><code>-a</code><br><code>--all</code></dt><dt>second <strong>term</strong></dt>"
                               "<dd><p>one</p><p>two</p></dd><dd><dl><dt>inner</dt><dd><ul><li><p>x</p></li></ul></dd></dl></dd></dl>"},
    {"quote", "<blockquote><p>quoted</p></blockquote>"},
    {"code block", "<pre><code>int main() { return 1 &lt; 2; }</code></pre>"},
    {"code block with language", "<pre><code class=\"language-cpp\">auto x = 1;</code></pre>"},
    {"horizontal rule", "<p>above</p><hr><p>below</p>"},
    {"table", "<table><tbody><tr><th colspan=\"1\" rowspan=\"1\"><p>Head</p></th><th colspan=\"1\" rowspan=\"1\"><p>Er</p></th></tr>"
              "<tr><td colspan=\"1\" rowspan=\"1\"><p>cell</p></td><td colspan=\"1\" rowspan=\"1\"><p>two</p></td></tr></tbody></table>"},
    {"table with joined cells", "<table><tbody><tr><td colspan=\"2\" rowspan=\"1\"><p>wide</p></td></tr>"
                                "<tr><td colspan=\"1\" rowspan=\"1\"><p>a</p></td><td colspan=\"1\" rowspan=\"1\"><p>b</p></td></tr></tbody></table>"},
    {"attachment image", "<img src=\"../attachments/0a1b2c3d4e5f\">"},
    {"web image", "<img src=\"https://example.org/p.png\" alt=\"a picture\">"},
    {"escaped text", "<p>&lt;script&gt;alert(1)&lt;/script&gt; &amp; more</p>"},
};

#endif
