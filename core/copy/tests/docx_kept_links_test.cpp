#include "core/copy/docx_kept_links.h"

#include <gtest/gtest.h>

#include <string>

namespace nuvrel {
namespace {

const std::string kText = "Write to alice.smith@example.com today.";
const KeptTexts kKept(kText, {Span{9, 32}});
constexpr char32_t kMask = U'#';

TEST(DocxKeptLinks, OnlyHyperlinksToAKeptTextAreNamed) {
  const std::string rels =
      R"(<Relationships><Relationship Id="rIdMail" Type="http://x/relationships/hyperlink" Target="mailto:Alice.Smith%40example.com"/>)"
      R"(<Relationship Id="rIdSite" Type="http://x/relationships/hyperlink" Target="https://example.com/"/>)"
      R"(<Relationship Id="rIdImage" Type="http://x/relationships/image" Target="alice.smith@example.com.png"/></Relationships>)";
  EXPECT_EQ(kept_hyperlink_ids(rels, kKept), std::set<std::string>{"rIdMail"});
  EXPECT_EQ(kept_hyperlink_ids("<Relationships><broken", kKept), std::set<std::string>{});
  EXPECT_EQ(relationships_part_of("word/document.xml"), "word/_rels/document.xml.rels");
  EXPECT_EQ(relationships_part_of("word/header1.xml"), "word/_rels/header1.xml.rels");
}

TEST(DocxKeptLinks, UnwrapsHyperlinksAndMasksInstructionsThatHoldAKeptText) {
  struct Case {
    const char* name;
    std::string xml;
    std::string want;
  };
  const Case cases[] = {
      {"a hyperlink to a kept text keeps its runs only",
       R"(<w:p><w:hyperlink r:id="rIdMail" w:history="1"><w:r><w:t>Mail</w:t></w:r></w:hyperlink>)"
       R"(<w:hyperlink r:id="rIdSite"><w:r><w:t>Site</w:t></w:r></w:hyperlink></w:p>)",
       R"(<w:p><w:r><w:t>Mail</w:t></w:r><w:hyperlink r:id="rIdSite"><w:r><w:t>Site</w:t></w:r></w:hyperlink></w:p>)"},
      {"a picture's link to a kept text goes, another stays",
       R"(<a:hlinkClick r:id="rIdMail"><a:extLst><a:ext/></a:extLst></a:hlinkClick><a:hlinkHover r:id="rIdMail"/>)"
       R"(<a:hlinkClick r:id="rIdSite"/>)",
       R"(<a:hlinkClick r:id="rIdSite"/>)"},
      {"an instruction split over two runs is judged whole and masked in both",
       R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> HYPERLINK "mailto:alice.smith@</w:instrText></w:r>)"
       R"(<w:r><w:instrText>example.com" </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r>)"
       R"(<w:r><w:t>x</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>)",
       R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> ######### ####################</w:instrText></w:r>)"
       R"(<w:r><w:instrText>############ </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r>)"
       R"(<w:r><w:t>x</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>)"},
      {"a nested field's instruction is its own",
       R"(<w:fldChar w:fldCharType="begin"/><w:instrText>IF 1 = 1 </w:instrText><w:fldChar w:fldCharType="begin"/>)"
       R"(<w:instrText>HYPERLINK alice.smith@example.com</w:instrText><w:fldChar w:fldCharType="end"/>)"
       R"(<w:instrText> "yes"</w:instrText><w:fldChar w:fldCharType="end"/>)",
       R"(<w:fldChar w:fldCharType="begin"/><w:instrText>IF 1 = 1 </w:instrText><w:fldChar w:fldCharType="begin"/>)"
       R"(<w:instrText>######### #######################</w:instrText><w:fldChar w:fldCharType="end"/>)"
       R"(<w:instrText> "yes"</w:instrText><w:fldChar w:fldCharType="end"/>)"},
      {"an outer instruction goes on after a nested field with a result, and is judged whole",
       R"(<w:fldChar w:fldCharType="begin"/><w:instrText>IF 1 = 1 </w:instrText><w:fldChar w:fldCharType="begin"/>)"
       R"(<w:instrText>PAGE</w:instrText><w:fldChar w:fldCharType="separate"/><w:t>3</w:t><w:fldChar w:fldCharType="end"/>)"
       R"(<w:instrText> "alice.smith@</w:instrText><w:instrText>example.com"</w:instrText>)"
       R"(<w:fldChar w:fldCharType="separate"/><w:t>x</w:t><w:fldChar w:fldCharType="end"/>)",
       R"(<w:fldChar w:fldCharType="begin"/><w:instrText>## # # # </w:instrText><w:fldChar w:fldCharType="begin"/>)"
       R"(<w:instrText>PAGE</w:instrText><w:fldChar w:fldCharType="separate"/><w:t>3</w:t><w:fldChar w:fldCharType="end"/>)"
       R"(<w:instrText> #############</w:instrText><w:instrText>############</w:instrText>)"
       R"(<w:fldChar w:fldCharType="separate"/><w:t>x</w:t><w:fldChar w:fldCharType="end"/>)"},
      {"a simple field's instruction attribute",
       R"(<w:fldSimple w:instr=" HYPERLINK &quot;mailto:alice.smith@example.com&quot; " w:dirty="1"><w:r><w:t>w</w:t></w:r></w:fldSimple>)",
       R"(<w:fldSimple w:instr=" ######### ################################ " w:dirty="1"><w:r><w:t>w</w:t></w:r></w:fldSimple>)"},
      {"an instruction without a kept text stays",
       R"(<w:fldChar w:fldCharType="begin"/><w:instrText>PAGE 12</w:instrText><w:fldChar w:fldCharType="end"/>)"
       R"(<w:fldSimple w:instr="DATE"/>)",
       R"(<w:fldChar w:fldCharType="begin"/><w:instrText>PAGE 12</w:instrText><w:fldChar w:fldCharType="end"/>)"
       R"(<w:fldSimple w:instr="DATE"/>)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string xml = "<w:body>" + c.xml + "</w:body>";
    ASSERT_TRUE(may_hold_kept_links(xml, {"rIdMail"}));
    auto out = strip_kept_links(xml, {"rIdMail"}, kKept, kMask);
    ASSERT_TRUE(out) << out.error().root_text();
    EXPECT_EQ(*out, "<w:body>" + c.want + "</w:body>");
  }
}

TEST(DocxKeptLinks, AnUnterminatedInstructionFails) {
  auto out = strip_kept_links(R"(<w:body><w:instrText>alice.smith@example.com)", {}, kKept, kMask);
  EXPECT_FALSE(out);
}

}  // namespace
}  // namespace nuvrel
