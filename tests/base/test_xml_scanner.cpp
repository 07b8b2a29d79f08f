/*
 * Checks the XML scanner part by part. trace() runs a document through next() until End and turns
 * each part into a short tag, so a whole sequence can be compared in one assertion. The tests
 * cover the part kinds and the element reported as enclosing each text part. They also cover how
 * end tags pair with open elements, attribute parsing and reference decoding, skipping a DOCTYPE,
 * and malformed input falling back to text. The last ones cover termination on random bytes and
 * conversion of declared encodings to UTF-8.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/XmlEncoding.h"
#include "base/XmlScanner.h"

using namespace vexlo;
using Part = XmlScanner::Part;

namespace {

// "S:name", "E:name", "/:name", "T:enclosing=text", "C", "D", "P", "X" per part.
std::vector<std::string> trace(std::string_view doc) {
    std::vector<std::string> out;
    XmlScanner sc(doc);
    // next() is called again after each part; End stops the loop and is never recorded.
    for (Part p = sc.next(); p != Part::End; p = sc.next()) {
        switch (p) {
            case Part::StartTag: out.push_back("S:" + std::string(sc.name())); break;
            case Part::EmptyTag: out.push_back("E:" + std::string(sc.name())); break;
            case Part::EndTag: out.push_back("/:" + std::string(sc.name())); break;
            // For text, name() gives the innermost open element, which is empty at top level;
            // content() gives the text, while CDATA is read through rawContent().
            case Part::Content: out.push_back("T:" + std::string(sc.name()) + "=" + std::string(sc.content())); break;
            case Part::CData: out.push_back("C:" + std::string(sc.rawContent())); break;
            case Part::Comment: out.push_back("X"); break;
            case Part::Pi: out.push_back("P"); break;
            case Part::Dtd: out.push_back("D"); break;
            case Part::End: break;
        }
    }
    return out;
}

}  // namespace

TEST(XmlScanner, PartsAndEnclosingNames) {
    const auto t = trace("<?xml version=\"1.0\"?><!-- c --><a><b x='1'>hi</b> <c/>tail<![CDATA[<raw>]]></a>");
    // The single space between </b> and <c/> is its own text part inside a. The CDATA body comes
    // back unchanged, angle brackets included.
    const std::vector<std::string> want = {"P", "X", "S:a", "S:b", "T:b=hi", "/:b", "T:a= ", "E:c", "T:a=tail", "C:<raw>", "/:a"};
    EXPECT_EQ(t, want);
}

TEST(XmlScanner, EndTagsCloseTheNearestOpenElementOfTheirName) {
    struct Case {
        const char* doc;
        std::vector<std::string> want;
    } cases[] = {
        // A stray end tag changes nothing.
        {"<a><b></x>t</b>u", {"S:a", "S:b", "/:x", "T:b=t", "/:b", "T:a=u"}},
        // An end tag closes the elements left open inside it.
        {"<a><b><c></a>t", {"S:a", "S:b", "S:c", "/:a", "T:=t"}},
        // The nearest open element of the name, not the outermost.
        {"<a><b><a><c></a>t</a>u", {"S:a", "S:b", "S:a", "S:c", "/:a", "T:b=t", "/:a", "T:=u"}},
        // Many unclosed tags and many stray end tags.
        {"<a><a><a></b></b></b>t</a>u", {"S:a", "S:a", "S:a", "/:b", "/:b", "/:b", "T:a=t", "/:a", "T:a=u"}},
    };
    // In the second case </a> closes c, b and a at once, so the text after it has no enclosing
    // element and is traced as T:=t. In the fourth no b is open, so each </b> is reported yet all
    // three a elements stay open.
    for (const auto& c : cases) EXPECT_EQ(trace(c.doc), c.want) << c.doc;
}

TEST(XmlScanner, AttributesQuotedUnquotedAndDecoded) {
    XmlScanner sc("<seg bytes=\"12\" number='3' flag odd=x&amp;y q=\"a &lt;&gt; &quot;&apos; &#65;&#x42;&#x20AC;\" gt=\"a>b\">");
    ASSERT_EQ(sc.next(), Part::StartTag);
    // flag is written without a value and is still counted, which makes six.
    EXPECT_EQ(sc.attributeCount(), 6u);
    EXPECT_EQ(sc.attribute("bytes"), "12");
    EXPECT_EQ(sc.attribute("number"), "3");
    EXPECT_TRUE(sc.hasAttribute("flag"));
    // A bare attribute reads as empty, just like a missing one, so only hasAttribute() tells them
    // apart.
    EXPECT_EQ(sc.attribute("flag"), "");
    EXPECT_EQ(sc.attribute("odd"), "x&y");
    // Decimal and hex character references are both decoded inside quotes; &#x20AC; becomes its
    // three-byte UTF-8 form.
    EXPECT_EQ(sc.attribute("q"), "a <> \"' AB\xE2\x82\xAC");
    // A '>' inside quotes does not end the tag.
    EXPECT_EQ(sc.attribute("gt"), "a>b");
    EXPECT_EQ(sc.attribute("missing"), "");
    // The tag takes the whole input, so it is the only part.
    EXPECT_EQ(sc.next(), Part::End);
}

TEST(XmlScanner, UnknownAndInvalidReferencesStayLiteral) {
    std::string out;
    xmlDecode("&lol9; &#0; &#xD800; &#x110000; &amp &#12345678901; & &;", out);
    // Each of these stays as written: an unknown name, code point zero, a surrogate, a value above
    // U+10FFFF, a reference without its semicolon, digits too long for a code point, a lone
    // ampersand and an empty name.
    EXPECT_EQ(out, "&lol9; &#0; &#xD800; &#x110000; &amp &#12345678901; & &;");
}

TEST(XmlScanner, DoctypeWithEntitiesIsSkippedNotExpanded) {
    const std::string doc =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n <!ENTITY lol \"lol\">\n <!ENTITY lol2 \"&lol;&lol;&lol;\">\n"
        " <!ENTITY xxe SYSTEM \"file:///etc/passwd\">\n]>\n<r>&lol2;&xxe;</r>";
    // The newlines after the declaration and after the DOCTYPE are text parts at indexes 1 and 3.
    // That puts the DOCTYPE at 2 and r at 4.
    const auto t = trace(doc);
    ASSERT_GE(t.size(), 4u);
    EXPECT_EQ(t[2], "D");
    EXPECT_EQ(t[4], "S:r");
    // Entities declared in the DOCTYPE are not defined for the body, so their references stay
    // literal text.
    EXPECT_EQ(t[5], "T:r=&lol2;&xxe;");
}

TEST(XmlScanner, MalformedMarkupIsText) {
    // A '<' followed by a space or a digit does not open a tag, so the whole input is one
    // top-level text part.
    EXPECT_EQ(trace("a < b <3 c"), (std::vector<std::string>{"T:=a < b <3 c"}));
    // An unterminated quoted value still yields the start tag, and the rest of the input gives no
    // further part.
    EXPECT_EQ(trace("<a x=\"unterminated"), (std::vector<std::string>{"S:a"}));
    // A comment left open runs to the end of the input and is still reported as a comment.
    EXPECT_EQ(trace("<a><!-- open"), (std::vector<std::string>{"S:a", "X"}));
    // End tags out of order close what they name; unknown end tags are ignored.
    EXPECT_EQ(trace("<a><b>x</a>y</zz>z"), (std::vector<std::string>{"S:a", "S:b", "T:b=x", "/:a", "T:=y", "/:zz", "T:=z"}));
}

TEST(XmlScanner, RandomBytesAlwaysEnd) {
    std::mt19937 rng(1);
    const char alphabet[] = "<>/!?[]-='\"&;# abc\n\x01\xff";
    // The fixed seed makes each round reproducible. Lengths run from 0 to 399 bytes, drawn from
    // markup characters, letters, a control byte and 0xFF.
    for (int round = 0; round < 2000; ++round) {
        std::string doc(static_cast<std::size_t>(rng() % 400), ' ');
        for (char& c : doc) c = alphabet[rng() % (sizeof alphabet - 1)];
        XmlScanner sc(doc);
        std::size_t parts = 0, last = 0;
        for (Part p = sc.next(); p != Part::End; p = sc.next()) {
            // position() must grow with each part, which proves the loop ends; since each part
            // consumes at least one byte, the part count is bounded by the size.
            ASSERT_GT(sc.position(), last) << "no progress";
            last = sc.position();
            (void)sc.content();
            ++parts;
        }
        EXPECT_LE(parts, doc.size());
    }
}

TEST(XmlEncoding, ConvertsDeclaredEncodings) {
    std::string latin = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>K\xE4se</a>";
    EXPECT_EQ(xmlDeclaredEncoding(latin), "ISO-8859-1");
    ASSERT_TRUE(xmlToUtf8(latin));
    // The Latin-1 byte 0xE4 becomes the two UTF-8 bytes C3 A4.
    EXPECT_NE(latin.find("K\xC3\xA4se"), std::string::npos);

    std::string bom = "\xEF\xBB\xBF<a/>";
    ASSERT_TRUE(xmlToUtf8(bom));
    // A UTF-8 byte order mark is dropped and nothing else changes.
    EXPECT_EQ(bom, "<a/>");

    // The length is passed explicitly because the UTF-16LE units hold NUL bytes: after the FF FE
    // mark, each ASCII character is followed by a zero byte.
    std::string utf16("\xFF\xFE<\0a\0/\0>\0", 10);
    ASSERT_TRUE(xmlToUtf8(utf16));
    EXPECT_EQ(utf16, "<a/>");

    std::string utf8 = "<?xml version='1.0' encoding='utf-8'?><a>\xC3\xA4</a>";
    const std::string before = utf8;
    ASSERT_TRUE(xmlToUtf8(utf8));
    // Input declared as UTF-8 is left exactly as it was.
    EXPECT_EQ(utf8, before);

    std::string error;
    std::string unknown = "<?xml version=\"1.0\" encoding=\"no-such-set\"?><a/>";
    EXPECT_FALSE(xmlToUtf8(unknown, &error));
    // The error text names the declared encoding that could not be used.
    EXPECT_NE(error.find("no-such-set"), std::string::npos);
    std::string options = "<?xml version=\"1.0\" encoding=\"ASCII//TRANSLIT\"?><a/>";
    // A declared name carrying a '//' suffix is refused as well.
    EXPECT_FALSE(xmlToUtf8(options));
}

TEST(XmlEncoding, InvalidBytesBecomeQuestionMarks) {
    std::string out;
    // 0xFF cannot occur in UTF-8, so it becomes one question mark while the bytes around it pass
    // through.
    ASSERT_TRUE(convertToUtf8("a\xFF" "b", "UTF-8", out));
    EXPECT_EQ(out, "a?b");
}
