#include "core/docx/xml_pull_reader.h"

#include <optional>
#include <string_view>

#include <gtest/gtest.h>

namespace nuvrel {
namespace {

struct Read {
  std::vector<XmlEvent> events;
  std::string error;  // empty when the whole input was read
};

Read read_all(std::string_view input) {
  Read read;
  XmlPullReader reader(input);
  for (;;) {
    auto next = reader.next();
    if (!next) {
      read.error = next.error().text();
      return read;
    }
    if (!*next) return read;
    read.events.push_back(**next);
  }
}

std::string joined_raw(const Read& read) {
  std::string out;
  for (const XmlEvent& e : read.events) out += e.raw;
  return out;
}

TEST(XmlPullReaderTest, EventsJoinBackToTheInputByteForByte) {
  // Everything a reader that normalises would change.
  const char* inputs[] = {
      "<?xml version='1.0' encoding=\"UTF-8\" standalone='yes'?>\r\n<a/>",
      "\xEF\xBB\xBF<a>text</a>",
      "<a  x = 'has > and />'   y=\"'\"  ><b\t/><c /></a >",
      "<!DOCTYPE a [ <!ENTITY e \"<x>\"> <!ELEMENT a ANY> ]><a/>",
      "<a><!-- a comment with <tags> & -- dashes --><![CDATA[ <not> &markup; ]]></a>",
      "<a><?pi data?><?xml-stylesheet href=\"s\"?></a>",
      "<w:p><w:r><w:t xml:space=\"preserve\">  spaced  &amp;&#169;&#x263A; </w:t></w:r></w:p>\n",
      "",
      "just text",
  };
  for (const char* input : inputs) {
    const Read read = read_all(input);
    EXPECT_EQ(read.error, "") << input;
    EXPECT_EQ(joined_raw(read), input);
  }
}

TEST(XmlPullReaderTest, ReportsKindsAndQualifiedNamesAsWritten) {
  const Read read = read_all(
      "<?xml version=\"1.0\"?><!DOCTYPE d><w:p a=\"1\"><w:t>x &lt; y</w:t><w:br/><!--c--><![CDATA[z]]>"
      "<?target?></w:p >");
  ASSERT_EQ(read.error, "");
  using K = XmlEventKind;
  const std::vector<std::pair<K, std::string>> expected = {
      {K::kDeclaration, ""}, {K::kDocType, ""}, {K::kStart, "w:p"},   {K::kStart, "w:t"},
      {K::kText, ""},        {K::kEnd, "w:t"},  {K::kEmpty, "w:br"},  {K::kComment, ""},
      {K::kCData, ""},       {K::kProcessingInstruction, ""},         {K::kEnd, "w:p"},
  };
  ASSERT_EQ(read.events.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(read.events[i].kind, expected[i].first) << i;
    EXPECT_EQ(read.events[i].name, expected[i].second) << i;
  }
  EXPECT_EQ(read.events[4].raw, "x &lt; y");  // text stays escaped
}

TEST(XmlPullReaderTest, MalformedMarkupFailsWithItsOffset) {
  struct Case {
    const char* input;
    const char* error;
  } cases[] = {
      {"<a><b></a>", "end tag </a> does not match <b> at byte 6"},
      {"<a></b>", "end tag </b> does not match <a> at byte 3"},
      {"</a>", "end tag </a> without an open element at byte 0"},
      {"<a x='1>", "unterminated tag <a> at byte 0"},
      {"<a><!-- never closed", "unterminated comment at byte 3"},
      {"<a><![CDATA[ never closed", "unterminated CDATA section at byte 3"},
      {"<?pi never closed", "unterminated processing instruction at byte 0"},
      {"<!DOCTYPE a [ <!ENTITY e '>'", "unterminated document type declaration at byte 0"},
      {"<!ELEMENT a ANY>", "unknown markup at byte 0"},
      {"< a>", "tag without a name at byte 0"},
      {"<a></a b>", "malformed end tag at byte 3"},
      {"<a></ >", "end tag without a name at byte 3"},
      {"<a></a", "unterminated end tag at byte 3"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_all(c.input).error, c.error) << c.input;
}

TEST(XmlPullReaderTest, EndOfInputEndsTheStreamInsideOpenElements) {
  // The caller decides whether an open element matters (an unterminated
  // run does; trailing open wrappers do not).
  const Read read = read_all("<w:p><w:t>cut here");
  EXPECT_EQ(read.error, "");
  ASSERT_EQ(read.events.size(), 3u);
  EXPECT_EQ(read.events.back().raw, "cut here");
}

TEST(XmlUnescapeTest, PredefinedEntitiesAndCharacterReferences) {
  struct Case {
    const char* raw;
    const char* text;
  } cases[] = {
      {"a &amp; b", "a & b"},
      {"&lt;&gt;&apos;&quot;", "<>'\""},
      {"&#65;&#x42;&#x63;", "ABc"},
      {"&#xe9;&#233;", "\xC3\xA9\xC3\xA9"},
      {"&#x1F600;", "\xF0\x9F\x98\x80"},
      {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string out = "prefix:";
    auto r = xml_unescape_append(out, c.raw);
    ASSERT_TRUE(r) << c.raw << ": " << r.error().text();
    EXPECT_EQ(out, std::string("prefix:") + c.text);
  }
}

TEST(XmlUnescapeTest, AnythingElseFails) {
  struct Case {
    const char* raw;
    const char* error;
  } cases[] = {
      {"&nbsp;", "unknown entity &nbsp;"},
      {"&AMP;", "unknown entity &AMP;"},
      {"a & b", "unterminated reference & b"},
      {"&amp", "unterminated reference &amp"},
      {"&#0;", "invalid character reference &#0;"},
      {"&#xD800;", "invalid character reference &#xD800;"},
      {"&#x110000;", "invalid character reference &#x110000;"},
      {"&#X41;", "invalid character reference &#X41;"},
      {"&#;", "invalid character reference &#;"},
      {"&#12a;", "invalid character reference &#12a;"},
      {"bad \xFF byte", "text is not valid UTF-8"},
  };
  for (const Case& c : cases) {
    std::string out;
    auto r = xml_unescape_append(out, c.raw);
    ASSERT_FALSE(r) << c.raw;
    EXPECT_EQ(r.error().text(), c.error);
  }
}

TEST(XmlEscapeTest, EscapesTheFiveSpecialCharactersOnly) {
  std::string out = "<w:t>";
  xml_escape_append(out, "Tom's \"A&B\" <x> \xC3\xA9\t\n");
  EXPECT_EQ(out, "<w:t>Tom&apos;s &quot;A&amp;B&quot; &lt;x&gt; \xC3\xA9\t\n");

  // Whatever is escaped reads back as the same text.
  std::string back;
  ASSERT_TRUE(xml_unescape_append(back, out.substr(5)));
  EXPECT_EQ(back, "Tom's \"A&B\" <x> \xC3\xA9\t\n");
}

TEST(XmlAttributeTest, FindsTheNamedAttributeOfATagOnly) {
  struct Case {
    const char* tag;
    const char* name;
    std::optional<std::string_view> value;
  } cases[] = {
      {R"(<Relationship Id="rId2" Target="docProps/thumbnail.jpeg"/>)", "Target", "docProps/thumbnail.jpeg"},
      {"<Override  PartName = '/a.xml'\n ContentType=\"x\">", "PartName", "/a.xml"},
      {"<w:fldSimple w:instr=\" HYPERLINK &quot;mailto:a@b&quot; \"/>", "w:instr", " HYPERLINK &quot;mailto:a@b&quot; "},
      {R"(<R Id="x Target=&quot;no&quot;" Type="t"/>)", "Target", std::nullopt},  // inside another value
      {R"(<R MyTarget="a" Target="b"/>)", "Target", "b"},
      {R"(<R Target=""/>)", "Target", ""},
      {R"(<Target Id="a"/>)", "Target", std::nullopt},  // the element's name
      {R"(<R Target="cut short)", "Target", std::nullopt},
      {R"(<R Target/>)", "Target", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(xml_attribute(c.tag, c.name), c.value) << c.tag;
}

// Each element's tags with the namespace they resolve to where they stand:
// declarations hold for the element that makes them and its content only,
// an inner one hides an outer one, an empty element's own declarations hold
// for itself, "xml" is bound without a declaration, and a namespace written
// with references is read unescaped.
// Each event's name as written, local name and namespace, space apart; an
// empty list when the input is not read to its end.
std::vector<std::string> names_in_scope(std::string_view input) {
  std::vector<std::string> seen;
  XmlPullReader reader(input);
  for (;;) {
    auto next = reader.next();
    if (!next) {
      ADD_FAILURE() << next.error().text();
      return {};
    }
    if (!*next) return seen;
    // The namespace is read before the next event: it may not outlive it.
    const XmlEvent& e = **next;
    seen.push_back(std::string(e.name) + " " + std::string(e.local) + " " + std::string(e.ns));
  }
}

TEST(XmlPullReaderTest, ResolvesEachNameToItsNamespaceInScope) {
  const std::string_view input =
      "<a:doc xmlns:a=\"urn:one\" xmlns=\"urn:default\"><p><a:t/><a:r xmlns:a=\"urn:two\"><a:t/></a:r>"
      "<a:t/></p><x:e xmlns:x=\"urn:&#x65;mpty\"/><x:e/><q xmlns=\"\" xml:space=\"preserve\"/><xml:lang/></a:doc>";
  EXPECT_EQ(names_in_scope(input), (std::vector<std::string>{
                      "a:doc doc urn:one",
                      "p p urn:default",
                      "a:t t urn:one",
                      "a:r r urn:two",
                      "a:t t urn:two",
                      "a:r r urn:two",
                      "a:t t urn:one",
                      "p p urn:default",
                      "x:e e urn:empty",
                      "x:e e ",
                      "q q ",
                      "xml:lang lang http://www.w3.org/XML/1998/namespace",
                      "a:doc doc urn:one",
                  }));
}

// Many prefixes on the root, and one of them bound again at every level of
// a nesting: each name resolves to the innermost binding, and each ending
// element (an empty one at once) gives back the binding it hid.
TEST(XmlPullReaderTest, RebindingAPrefixAtManyLevelsUndoesEachInTurn) {
  std::string input = "<r";
  for (int k = 0; k < 1000; ++k) input += " xmlns:p" + std::to_string(k) + "=\"urn:" + std::to_string(k) + "\"";
  input += "><p7:a xmlns:p7=\"urn:inner\"><p7:b xmlns:p7=\"urn:innermost\"/><p7:c/></p7:a><p7:d/><p999:e/></r>";
  EXPECT_EQ(names_in_scope(input),
            (std::vector<std::string>{"r r ", "p7:a a urn:inner", "p7:b b urn:innermost", "p7:c c urn:inner",
                                      "p7:a a urn:inner", "p7:d d urn:7", "p999:e e urn:999", "r r "}));
}

}  // namespace
}  // namespace nuvrel
