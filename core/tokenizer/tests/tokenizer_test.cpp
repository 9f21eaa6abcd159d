// What the differential test cannot show: tokenizer files that are malformed
// or use what is not supported fail to load with an error naming the
// problem, and bad input to the encoder is refused without harm.
#include "core/tokenizer/tokenizer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace nuvrel {
namespace {

// A minimal model that loads without error: "a" has id 1, and a character missing from the
// vocabulary becomes [UNK] with id 0. Cases about other fields build on it so that the model is
// not what fails.
constexpr const char* kWordPiece = R"({"type": "WordPiece", "unk_token": "[UNK]", "vocab": {"[UNK]": 0, "a": 1}})";

// Pastes the value into the document unescaped, so it must itself be JSON text, quotes and braces
// included. A slip there would turn a case about one field into a plain syntax error.
std::string with(const std::string& field, const std::string& value, const std::string& model = kWordPiece) {
  return R"({"version": "1.0", "model": )" + model + ", \"" + field + "\": " + value + "}";
}

// The name becomes the last part of the test's name, so it must be unique and made of letters and
// digits only. The json is the whole file text, not just the part under test.
struct BadFile {
  const char* name;
  std::string json;
  const char* expected;  // a part of the error text
};

class BadFileTest : public ::testing::TestWithParam<BadFile> {};

// Looks for a part of the message, so the text around it may change freely. The assertion on
// has_value() must come first, because error() may be read only from a failed result.
TEST_P(BadFileTest, FailsWithAnErrorNamingTheProblem) {
  auto t = Tokenizer::from_json(GetParam().json);
  ASSERT_FALSE(t.has_value());
  EXPECT_NE(error_text(t.error()).find(GetParam().expected), std::string::npos) << error_text(t.error());
}

// Each file breaks one thing, so the expected text shows which check refused it. "[1, 2]" parses
// well and is refused only by the top-level object check in from_json. The nested case puts a
// valid NFC before the bad entry, so the error has to come from inside the Sequence. The two merge
// cases use the line form and the pair form: in the first the part "c" has no id, in the second
// both parts have one but "ab" does not. The closing lambda names the tests, which would otherwise
// be numbered.
INSTANTIATE_TEST_SUITE_P(
    Files, BadFileTest,
    ::testing::Values(
        BadFile{"NotJson", "{\"model\": ", "not valid tokenizer JSON"},
        BadFile{"NotAnObject", "[1, 2]", "not valid tokenizer JSON"},
        BadFile{"NoModel", R"({"normalizer": null})", "no \"model\""},
        BadFile{"UnknownVersion", R"({"version": "2.0", "model": )" + std::string(kWordPiece) + "}",
                "unknown tokenizer version"},
        BadFile{"WordLevelModel", R"({"model": {"type": "WordLevel", "vocab": {}, "unk_token": "x"}})",
                "unsupported model type \"WordLevel\""},
        BadFile{"UnknownNormalizer", with("normalizer", R"({"type": "Nmt"})"), "unsupported normalizer type \"Nmt\""},
        BadFile{"NestedUnknownNormalizer",
                with("normalizer", R"({"type": "Sequence", "normalizers": [{"type": "NFC"}, {"type": "ByteLevel"}]})"),
                "unsupported normalizer type \"ByteLevel\""},
        BadFile{"UnknownPreTokenizer", with("pre_tokenizer", R"({"type": "UnicodeScripts"})"),
                "unsupported pre_tokenizer type \"UnicodeScripts\""},
        BadFile{"UnknownPostProcessor", with("post_processor", R"({"type": "Foo"})"),
                "unsupported post_processor type \"Foo\""},
        BadFile{"BadRegex",
                with("pre_tokenizer", R"({"type": "Split", "pattern": {"Regex": "(ab"}, "behavior": "Isolated"})"),
                "invalid regular expression"},
        BadFile{"BadBehavior",
                with("pre_tokenizer", R"({"type": "Split", "pattern": {"String": "-"}, "behavior": "Sideways"})"),
                "unsupported behavior \"Sideways\""},
        BadFile{"MergeOutsideVocab", R"({"model": {"type": "BPE", "vocab": {"a": 0, "b": 1}, "merges": ["a c"]}})",
                "not in the vocabulary"},
        BadFile{"MergeResultOutsideVocab",
                R"({"model": {"type": "BPE", "vocab": {"a": 0, "b": 1}, "merges": [["a", "b"]]}})",
                "merge result \"ab\" is not in the vocabulary"},
        BadFile{"UnkIdOutsideVocab", R"({"model": {"type": "Unigram", "unk_id": 5, "vocab": [["a", -1.0]]}})",
                "unk_id is larger than the vocabulary"},
        BadFile{"BadCharsmap", with("normalizer", R"({"type": "Precompiled", "precompiled_charsmap": "*not base64*"})"),
                "precompiled_charsmap is not valid base64"},
        BadFile{"ShortCharsmap", with("normalizer", R"({"type": "Precompiled", "precompiled_charsmap": "AAAA"})"),
                "precompiled_charsmap"},
        BadFile{"TemplateWithoutItsToken",
                with("post_processor", R"({"type": "TemplateProcessing", "single": [{"SpecialToken": {"id": "[CLS]"}},
                     {"Sequence": {"id": "A"}}], "special_tokens": {}})"),
                "missing special token \"[CLS]\""},
        BadFile{"TemplateInShortForm",
                with("post_processor", R"({"type": "TemplateProcessing", "single": ["$A"], "special_tokens": {}})"),
                "cannot read the template piece"},
        BadFile{"MetaspaceWithoutPrefixButAlways",
                with("pre_tokenizer", R"({"type": "Metaspace", "replacement": "_", "add_prefix_space": false})"),
                "add_prefix_space does not match"}),
    [](const auto& info) { return info.param.name; });

// Wraps one NFC normalizer in the given number of Sequence objects; a depth of 0 gives the bare
// NFC. Openings and closings come from equal loops, so the JSON is well formed at any depth and
// can be refused only for its nesting.
std::string nested_normalizers(int depth) {
  std::string j;
  for (int i = 0; i < depth; ++i) j += R"({"type": "Sequence", "normalizers": [)";
  j += R"({"type": "NFC"})";
  for (int i = 0; i < depth; ++i) j += "]}";
  return j;
}

// Twenty levels must still load, which keeps the limit from being set too low. The JSON handler
// keeps its open containers in vectors and sets no limit of its own, so the refusal has to come
// from the code that reads the normalizer.
TEST(TokenizerFileTest, DeepNestingIsRefusedNotRecursedInto) {
  auto ok = Tokenizer::from_json(with("normalizer", nested_normalizers(20)));
  EXPECT_TRUE(ok.has_value()) << error_text(ok.error());
  auto deep = Tokenizer::from_json(with("normalizer", nested_normalizers(100000)));
  ASSERT_FALSE(deep.has_value());
  EXPECT_NE(error_text(deep.error()).find("nested too deeply"), std::string::npos) << error_text(deep.error());
}

// Pieces get their ids from their place in the list: "<unk>" is 0, "a" is 1 and the long piece is
// 2. The long piece has a better score than "a" but cannot match a text of two characters, so "aa"
// becomes two tokens with id 1.
TEST(TokenizerFileTest, VeryLongPiecesLoadAndMatch) {
  const std::string piece(200000, 'a');
  auto t = Tokenizer::from_json(R"({"model": {"type": "Unigram", "unk_id": 0, "vocab": [["<unk>", 0.0], ["a", -5.0], [")" +
                                piece + R"(", -1.0]]}})");
  ASSERT_TRUE(t.has_value()) << error_text(t.error());
  EXPECT_EQ(t->token_to_id(piece), 2u);
  auto e = t->encode("aa", false);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->ids, (std::vector<uint32_t>{1, 1}));
}

TEST(TokenizerFileTest, MissingFileNamesThePath) {
  auto t = Tokenizer::from_file("/nonexistent/tokenizer.json");
  ASSERT_FALSE(t.has_value());
  EXPECT_NE(error_text(t.error()).find("/nonexistent/tokenizer.json"), std::string::npos);
}

// The entry ["a"] has a string but no score, so the table reader refuses it. from_file then puts
// the path in front of that message, and both parts are checked.
TEST(TokenizerFileTest, MalformedFileNamesThePathAndTheProblem) {
  auto path = std::filesystem::temp_directory_path() / "nuvrel_tokenizer_test_bad.json";
  // The stream is a temporary, destroyed at the end of this statement, so the text is flushed and
  // the file closed before from_file opens it.
  std::ofstream(path) << R"({"model": {"type": "Unigram", "vocab": [["a"]]}})";
  auto t = Tokenizer::from_file(path);
  // Removed before the assertions, since a failing ASSERT leaves the test at once and the file
  // would stay behind.
  std::filesystem::remove(path);
  ASSERT_FALSE(t.has_value());
  EXPECT_NE(error_text(t.error()).find(path.string()), std::string::npos);
  EXPECT_NE(error_text(t.error()).find("[piece, score]"), std::string::npos) << error_text(t.error());
}

TEST(TokenizerEncodeTest, RefusesTextThatIsNotUtf8) {
  auto t = Tokenizer::from_json(R"({"model": )" + std::string(kWordPiece) + "}");
  ASSERT_TRUE(t.has_value()) << error_text(t.error());
  // 0xC3 opens a two-byte sequence that never gets its second byte, and 0xFF occurs nowhere in
  // UTF-8. In the second call the valid first word does not save the result: one bad word fails
  // the whole call.
  EXPECT_FALSE(t->encode("a\xC3", true).has_value());
  EXPECT_FALSE(t->encode_words({"a", "\xFF"}, true).has_value());
  // "a" gives 1, "b" is unknown and gives 0, and the empty word gives no token. The file has no
  // post-processor, so asking for special tokens adds nothing.
  auto ok = t->encode_words({"a", "b", ""}, true);
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->ids, (std::vector<uint32_t>{1, 0}));
}

// A null unk_id is accepted at load and matters only when a text needs it: "aaa" is covered by the
// vocabulary, while the "b" in "ab" matches no piece and has no id to fall back on.
TEST(TokenizerEncodeTest, UnknownCharacterWithoutUnkIdIsAnError) {
  auto t = Tokenizer::from_json(R"({"model": {"type": "Unigram", "unk_id": null, "vocab": [["a", -1.0]]}})");
  ASSERT_TRUE(t.has_value()) << error_text(t.error());
  EXPECT_TRUE(t->encode("aaa", false).has_value());
  auto e = t->encode("ab", false);
  ASSERT_FALSE(e.has_value());
  EXPECT_NE(error_text(e.error()).find("unk_id"), std::string::npos);
}

}  // namespace
}  // namespace nuvrel
