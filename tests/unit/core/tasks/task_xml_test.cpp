// Task definitions as schtasks.exe writes them: byte-order marks in both
// byte orders, plain UTF-8, broken bytes, and elements found by local name.
#include "core/tasks/task_xml.hpp"

#include <gtest/gtest.h>

#include "core/tasks/task_listing.hpp"
#include "frame/utf8.hpp"

namespace quellmar::core {
namespace {

// Re-encodes UTF-8 text as UTF-16 bytes through the code points of frame::decode_utf8_lossy, in
// the chosen byte order and optionally led by the mark U+FEFF. This lets one source string be fed
// to task_xml_text in each encoding it must read.
std::string utf16(std::string_view utf8, bool little_endian, bool with_bom = true) {
    std::u16string units;
    if (with_bom) units += u'\uFEFF';
    for (const char32_t c : frame::decode_utf8_lossy(utf8)) {
        // A code point above the basic plane becomes a surrogate pair. Its offset from 0x10000 is
        // split into a high ten bits added to 0xD800 and a low ten bits added to 0xDC00. For
        // example, 0x1F6A2 has offset 0xF6A2, which gives 0xD83D then 0xDEA2.
        if (c >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(c);
        }
    }
    std::string bytes;
    for (const char16_t unit : units) {
        // Each unit becomes two bytes, with the low byte first for little endian. The mark U+FEFF
        // is therefore written FF FE in little-endian order and FE FF in big-endian order.
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += little_endian ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
}

// A single definition with a non-ASCII command path, a repetition interval, a start boundary and
// two settings, but no DaysInterval element. Every encoding of it must parse to the same fields.
const std::string DEFINITION =
    "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
    "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">"
    "<Triggers><TimeTrigger><Repetition><Interval>PT10M</Interval></Repetition>"
    "<StartBoundary>2025-06-01T14:08:00</StartBoundary></TimeTrigger></Triggers>"
    "<Settings><Enabled>False</Enabled><StartWhenAvailable>true</StartWhenAvailable></Settings>"
    "<Actions><Exec><Command>C:\\Programme\\Fähre 🚢\\quellmar.exe</Command>"
    "<Arguments>--client-check</Arguments></Exec></Actions></Task>";

// task_xml_text yields UTF-8 text or nullopt. A UTF-16 mark picks the byte order and is removed.
// Text without one is read as UTF-8, with broken bytes replaced. UTF-16 with an odd byte count or
// an unpaired surrogate is refused, and empty input stays empty.
TEST(TaskXml, DecodesByteOrderMarksAndFallsBackToUtf8) {
    const std::string text = "<a>Prüfung 🚢</a>";
    const struct {
        const char* label;
        std::string raw;
        std::optional<std::string> expected;
    } cases[] = {
        {"utf-16 le", utf16(text, true), text},
        {"utf-16 be", utf16(text, false), text},
        {"utf-8", text, text},
        // Only the UTF-16 mark is dropped; the XML reader skips a UTF-8 one.
        {"utf-8 bom", "\xEF\xBB\xBF" + text, "\xEF\xBB\xBF" + text},
        {"invalid utf-8", "<a>\xFF</a>", "<a>\xEF\xBF\xBD</a>"},
        {"utf-16 without bom is utf-8", utf16("ab", true, false), std::string("a\0b\0", 4)},
        {"odd utf-16", utf16(text, true) + "x", std::nullopt},
        {"lone low surrogate", std::string("\xFF\xFE\x00\xDC", 4), std::nullopt},
        {"high surrogate at end", std::string("\xFE\xFF\xD8\x00", 4), std::nullopt},
        {"high surrogate before letter", std::string("\xFF\xFE\x00\xD8\x41\x00", 6), std::nullopt},
        {"empty", "", ""},
        {"bom only", "\xFF\xFE", ""},
    };
    // The label goes into the failure message, because all cases share this one assertion line.
    for (const auto& c : cases) {
        EXPECT_EQ(task_xml_text(c.raw), c.expected) << c.label;
    }
}

// Plain UTF-8, UTF-8 with its mark, and UTF-16 in both byte orders must all decode and parse to
// identical fields.
TEST(TaskXml, SameDefinitionReadsAlikeInEveryEncoding) {
    const std::string encodings[] = {DEFINITION, "\xEF\xBB\xBF" + DEFINITION, utf16(DEFINITION, true),
                                     utf16(DEFINITION, false)};
    for (const std::string& raw : encodings) {
        const std::optional<std::string> text = task_xml_text(raw);
        ASSERT_TRUE(text);
        const std::optional<TaskDefinition> definition = read_task_definition(*text);
        // Printing the decoded text shows what the parser refused.
        ASSERT_TRUE(definition) << *text;
        EXPECT_EQ(definition->command, "C:\\Programme\\Fähre 🚢\\quellmar.exe");
        EXPECT_EQ(definition->arguments, "--client-check");
        EXPECT_EQ(definition->enabled, "False");
        EXPECT_EQ(definition->interval, "PT10M");
        // DEFINITION has no DaysInterval, so the field stays empty instead of taking a default.
        EXPECT_EQ(definition->days_interval, std::nullopt);
        EXPECT_EQ(definition->start_boundary, "2025-06-01T14:08:00");
        EXPECT_EQ(definition->start_when_available, "true");
    }
}

// read_task_definition returns nullopt for empty text, plain words, mismatched tags, two root
// elements and an unclosed element.
TEST(TaskXml, RefusesTextThatIsNoXmlDocument) {
    for (const char* text : {"", "kein XML", "<Task><Enabled>true</Task>", "<a/><b/>", "<a>"}) {
        EXPECT_FALSE(read_task_definition(text)) << text;
    }
}

// xml_local tests the node itself and then its descendants in document order, comparing only the
// part of each name after a prefix.
TEST(TaskXml, LocalNameLookupIgnoresNamespacesAndKeepsDocumentOrder) {
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(
        "<t:Interval xmlns:t='urn:t'><x:Outer xmlns:x='urn:x'><Deep><Name>erste</Name></Deep></x:Outer>"
        "<Name>zweite</Name><Other>o</Other></t:Interval>"));
    const pugi::xml_node root = document.document_element();

    EXPECT_EQ(xml_local(root, "Interval"), root);  // the root itself counts
    EXPECT_STREQ(xml_local(root, "Outer").name(), "x:Outer");
    // Depth-first order means the Name nested inside Outer is reached before the later direct
    // child Name.
    EXPECT_EQ(xml_element_text(xml_local(root, "Name")), "erste");
    EXPECT_EQ(xml_element_text(xml_local(root, "Other")), "o");
    EXPECT_FALSE(xml_local(root, "Missing"));
    EXPECT_FALSE(xml_local(root, "t:Interval"));  // prefixes are not part of the name
}

// xml_element_text returns the first child only when that child is text, either plain or CDATA. An
// element with no content, one that starts with a child element, or a missing node gives nullopt.
TEST(TaskXml, ElementTextIsTheTextBeforeTheFirstChild) {
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string("<r><empty/><blank>  </blank><mixed>vor<kind>in</kind>nach</mixed>"
                                     "<child><kind>in</kind>nach</child><cdata><![CDATA[a<b]]></cdata></r>",
                                     pugi::parse_default | pugi::parse_ws_pcdata));
    const pugi::xml_node root = document.document_element();
    EXPECT_EQ(xml_element_text(root.child("empty")), std::nullopt);
    EXPECT_EQ(xml_element_text(root.child("blank")), "  ");
    EXPECT_EQ(xml_element_text(root.child("mixed")), "vor");
    EXPECT_EQ(xml_element_text(root.child("child")), std::nullopt);
    EXPECT_EQ(xml_element_text(root.child("cdata")), "a<b");
    EXPECT_EQ(xml_element_text(root.child("missing")), std::nullopt);
}

}  // namespace
}  // namespace quellmar::core
