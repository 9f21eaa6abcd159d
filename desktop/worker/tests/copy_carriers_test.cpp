// Copies of documents that carry a redacted text outside the text that is
// masked or drawn over: a form field's value, a link's target, a bookmark's
// title, a Word hyperlink's target and a field instruction, and every other
// place a Word package can hold it (other parts, attributes, relationship
// targets, text parts of unusual names, CDATA, parts that are not XML).
// Each document is copied once as the review saves it and once by a batch;
// neither copy may hold the text anywhere, decompressed, in UTF-8 or
// UTF-16, behind XML references, percent escapes or quoted-printable, nor
// show it to OCR, and the batch reports the copy's warnings for the file.
// A Word copy still opens in python-docx with every XML part well-formed,
// and keeps the text the user did not redact.
#include <algorithm>
#include <cctype>

#include <gtest/gtest.h>

#include "core/copy/redacted_copy.h"
#include "core/document.h"
#include "core/docx/zip_archive.h"
#include "desktop/worker/tests/worker_test_support.h"
#include "desktop/worker/worker_session.h"

namespace nuvrel::desktop {
namespace {

namespace fs = std::filesystem;
using nuvrel::testing::read_bytes;
using nuvrel::testing::run_tool;
using testing::RunningWorker;
using testing::TempDir;

const std::string kFormWarning = "document has form fields; affected pages are flattened";
const std::string kCustomXmlWarning = "customXml parts copied unprocessed — review manually";
const std::string kLink = "alice.smith@example.com";

struct Carrier {
  const char* kind;  // of tools/make_copy_carriers.py
  const char* file;
  std::string secret;
  // The saved copy redacts only the first place the secret is found, as a
  // user may; the carrier must still lose it elsewhere.
  bool first_only;
  std::vector<std::string> warnings;
};

const Carrier kCarriers[] = {
    // The value is drawn on a page that becomes a picture.
    {"field_page", "field_page.pdf", "jordan.hale@example.org", false, {kFormWarning}},
    // One field, a widget on each page: the second page stays as it was.
    {"field_two_pages", "field_two_pages.pdf", "jordan.hale@example.org", true, {kFormWarning}},
    // A mailto link and a bookmark on a page that stays as it was.
    {"link_outline", "link_outline.pdf", "alice.smith@example.com", false, {}},
    // A hyperlink's target and field instructions (one split over two runs).
    {"links_docx", "links.docx", kLink, false, {}},
    // Word documents that hold the address once more besides their body:
    // other XML parts,
    {"docx_chart_value", "chart_value.docx", kLink, false, {}},
    {"docx_chart_title", "chart_title.docx", kLink, false, {}},
    {"docx_smartart_data", "smartart_data.docx", kLink, false, {}},
    {"docx_smartart_drawing", "smartart_drawing.docx", kLink, false, {}},
    {"docx_document_variable", "document_variable.docx", kLink, false, {}},
    {"docx_people", "people.docx", kLink, false, {}},
    {"docx_core_status", "core_status.docx", kLink, false, {}},
    {"docx_core_identifier", "core_identifier.docx", kLink, false, {}},
    {"docx_app_properties", "app_properties.docx", kLink, false, {}},
    {"docx_unreferenced_part", "unreferenced_part.docx", kLink, false, {}},
    // attributes and text outside runs of the body,
    {"docx_hyperlink_tooltip", "hyperlink_tooltip.docx", kLink, false, {}},
    {"docx_vml_alt", "vml_alt.docx", kLink, false, {}},
    {"docx_vml_textpath", "vml_textpath.docx", kLink, false, {}},
    {"docx_form_default", "form_default.docx", kLink, false, {}},
    {"docx_form_help", "form_help.docx", kLink, false, {}},
    {"docx_form_status", "form_status.docx", kLink, false, {}},
    {"docx_control_alias", "control_alias.docx", kLink, false, {}},
    {"docx_control_tag", "control_tag.docx", kLink, false, {}},
    {"docx_bookmark_name", "bookmark_name.docx", kLink, false, {}},
    {"docx_equation", "equation.docx", kLink, false, {}},
    {"docx_comment_author", "comment_author.docx", kLink, false, {}},
    {"docx_change_author", "change_author.docx", kLink, false, {}},
    // relationship targets,
    {"docx_external_picture", "external_picture.docx", kLink, false, {}},
    {"docx_external_picture_escaped", "external_picture_escaped.docx", kLink, false, {}},
    {"docx_attached_template", "attached_template.docx", kLink, false, {}},
    // text parts under names of their own,
    {"docx_header_capitals", "header_capitals.docx", kLink, false, {}},
    {"docx_header_first", "header_first.docx", kLink, false, {}},
    {"docx_footnotes_notes", "footnotes_notes.docx", kLink, false, {}},
    {"docx_glossary_other_name", "glossary_other_name.docx", kLink, false, {}},
    // CDATA in runs,
    {"docx_cdata_header", "cdata_header.docx", kLink, false, {}},
    {"docx_cdata_body", "cdata_body.docx", kLink, false, {}},
    // parts that are not XML, and encodings.
    {"docx_altchunk_html", "altchunk_html.docx", kLink, false, {}},
    {"docx_altchunk_mht", "altchunk_mht.docx", kLink, false, {}},
    {"docx_text_file", "text_file.docx", kLink, false, {}},
    {"docx_utf16_part", "utf16_part.docx", kLink, false, {kCustomXmlWarning}},
    {"docx_entity_encoded", "entity_encoded.docx", kLink, false, {}},
};

void make_carrier(const Carrier& carrier, const fs::path& out) {
  const fs::path tool = fs::path(NUVREL_SOURCE_DIR) / "tools" / "make_copy_carriers.py";
  ASSERT_EQ(run_tool({"/usr/bin/python3", tool.string(), carrier.kind, out.string()}).status, 0) << carrier.kind;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string utf16(const std::string& ascii, bool big_endian) {
  std::string out;
  for (const char c : ascii) out += big_endian ? std::string{'\0', c} : std::string{c, '\0'};
  return out;
}

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// `bytes` (lower-cased) with the escapes of one kind undone: XML and HTML
// references (lead "&"), percent escapes (lead "%") or quoted-printable
// (lead "=", soft line breaks included).
std::string unescaped(const std::string& bytes, char lead) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != lead) {
      out += bytes[i];
      continue;
    }
    if (lead == '=' && bytes.compare(i + 1, 2, "\r\n") == 0) {
      i += 2;
    } else if (lead == '=' && bytes.compare(i + 1, 1, "\n") == 0) {
      i += 1;
    } else if (lead != '&' && i + 2 < bytes.size() && hex_digit(bytes[i + 1]) >= 0 && hex_digit(bytes[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit(bytes[i + 1]) * 16 + hex_digit(bytes[i + 2]));
      i += 2;
    } else if (const size_t semi = bytes.find(';', i); lead == '&' && semi != std::string::npos && semi - i < 12) {
      const std::string name = bytes.substr(i + 1, semi - i - 1);
      const bool hex = name.starts_with("#x");
      const bool number = name.starts_with('#') && name.size() > (hex ? 2u : 1u);
      if (number) {
        out += static_cast<char>(std::stoul(name.substr(hex ? 2 : 1), nullptr, hex ? 16 : 10));
      } else if (name == "commat") {
        out += '@';
      } else if (name == "period") {
        out += '.';
      } else {
        out += bytes[i];
        continue;
      }
      i = semi;
    } else {
      out += bytes[i];
    }
  }
  return out;
}

// Where one entry's bytes hold `secret`: "" when nowhere.
std::string forms_holding(const std::string& secret, const std::string& raw) {
  const std::string bytes = lower(raw);
  std::string found;
  if (bytes.find(secret) != std::string::npos) found += " UTF-8";
  if (bytes.find(utf16(secret, true)) != std::string::npos) found += " UTF-16BE";
  if (bytes.find(utf16(secret, false)) != std::string::npos) found += " UTF-16LE";
  if (bytes.find(hex(secret)) != std::string::npos) found += " hex";
  for (const auto& [lead, form] : {std::pair{'&', " references"}, {'%', " percent"}, {'=', " quoted-printable"}}) {
    if (found.empty() && unescaped(bytes, lead).find(secret) != std::string::npos) found += form;
  }
  return found;
}

// Where a Word package holds `secret`, entry by entry.
std::string package_traces(const std::string& secret, const fs::path& package) {
  auto reader = ZipReader::open(package);
  if (!reader) return "the copy could not be read: " + reader.error().error.text();
  std::string found;
  for (size_t i = 0; i < reader->names().size(); ++i) {
    auto content = reader->read(i);
    if (!content) return "an entry could not be read: " + content.error().text();
    if (const std::string forms = forms_holding(secret, *content); !forms.empty()) {
      found += " " + reader->names()[i] + ":" + forms;
    }
  }
  return found;
}

// Every byte the copy holds once decompressed: a PDF's objects with their
// streams decoded.
std::string decompressed(const fs::path& copy, const fs::path& work) {
  const fs::path qdf = work / "copy.qdf";
  run_tool({"qpdf", "--qdf", "--object-streams=disable", "--decode-level=all", copy.string(), qdf.string()});
  return read_bytes(qdf);
}

// What OCR reads on the copy's pages, lower-cased; empty for Word.
std::string ocr_text(const fs::path& copy, const fs::path& work) {
  if (copy.extension() != ".pdf") return {};
  const fs::path prefix = work / "page";
  run_tool({"pdftoppm", "-r", "150", "-png", copy.string(), prefix.string()});
  std::string text;
  for (const auto& entry : fs::directory_iterator(work)) {
    if (entry.path().extension() == ".png") text += run_tool({"tesseract", entry.path().string(), "-"}).out;
  }
  return lower(text);
}

// Where the copy still holds `secret`: "" when nowhere.
std::string traces(const std::string& secret, const fs::path& copy) {
  if (copy.extension() == ".docx") return package_traces(secret, copy);
  TempDir work;
  const std::string bytes = lower(decompressed(copy, work.path()));
  std::string found;
  if (bytes.empty()) return "the copy could not be read";
  if (bytes.find(secret) != std::string::npos) found += " UTF-8";
  if (bytes.find(utf16(secret, true)) != std::string::npos) found += " UTF-16BE";
  if (bytes.find(utf16(secret, false)) != std::string::npos) found += " UTF-16LE";
  if (bytes.find(hex(secret)) != std::string::npos) found += " hex";
  if (ocr_text(copy, work.path()).find(secret) != std::string::npos) found += " OCR";
  return found;
}

// What python-docx and an XML parser say of the Word copy of `source`: ""
// when python-docx opens it, every XML part is well-formed and, unless
// `secret` is empty, the text of each paragraph of the body (all its w:t
// elements, as lxml reads them) is the source's with only `secret` masked.
std::string docx_problems(const fs::path& source, const fs::path& copy, const std::string& secret) {
  const auto run = run_tool({"/usr/bin/python3", "-c",
                             "import sys, traceback, zipfile, xml.dom.minidom\n"
                             "try:\n"
                             "  import docx\n"
                             "  source, copy, secret = sys.argv[1:]\n"
                             "  from docx.oxml.ns import qn\n"
                             "  def texts(path):\n"
                             "    return [''.join(t.text or '' for t in p._p.iter(qn('w:t')))\n"
                             "            for p in docx.Document(path).paragraphs]\n"
                             "  after = texts(copy)\n"
                             "  expected = [t.replace(secret, '\\u2588' * len(secret)) for t in texts(source)]\n"
                             "  if secret and after != expected: print('paragraphs', after, 'expected', expected); sys.exit(1)\n"
                             "  z = zipfile.ZipFile(copy)\n"
                             "  for name in z.namelist():\n"
                             "    if name.endswith(('.xml', '.rels')):\n"
                             "      try: xml.dom.minidom.parseString(z.read(name))\n"
                             "      except Exception as e: print(name + ': ' + str(e)); sys.exit(1)\n"
                             "except SystemExit: raise\n"
                             "except Exception: traceback.print_exc(file=sys.stdout); sys.exit(1)\n",
                             source.string(), copy.string(), secret});
  return run.status == 0 ? "" : "python-docx or the XML parser: " + run.out;
}

TEST(CopyCarriers, NeitherASavedCopyNorABatchKeepsTheRedactedText) {
  RunningWorker worker;
  worker.log->wait_for("redact:status", 2);
  for (const Carrier& carrier : kCarriers) {
    SCOPED_TRACE(carrier.kind);
    TempDir dir;
    const fs::path input = dir.path() / carrier.file;
    make_carrier(carrier, input);
    // The checks see the secret where the fixture puts it.
    const std::string before = traces(carrier.secret, input);
    EXPECT_NE(before, "");
    if (input.extension() == ".pdf") {
      EXPECT_NE(before.find("UTF-8"), std::string::npos) << before;
      EXPECT_NE(before.find("OCR"), std::string::npos) << before;
    }

    // Saved from the review: the secret's places in the document's text.
    auto document = load_document(input, nullptr);
    ASSERT_TRUE(document) << document.error().root_text();
    std::vector<Span> spans;
    for (size_t at = document->text.find(carrier.secret); at != std::string::npos;
         at = document->text.find(carrier.secret, at + 1)) {
      spans.push_back(Span{at, at + carrier.secret.size()});
      if (carrier.first_only) break;
    }
    ASSERT_FALSE(spans.empty()) << "the secret is not in the document's text:\n" << document->text;
    const fs::path saved = dir.path() / ("saved" + input.extension().string());
    auto copy = write_redacted_copy(*document, spans, saved, desktop_copy_options(150.0f));
    ASSERT_TRUE(copy) << copy.error().root_text();
    EXPECT_EQ(copy->warnings, carrier.warnings);
    EXPECT_EQ(traces(carrier.secret, saved), "") << "saved copy";
    if (input.extension() == ".docx") {
      EXPECT_EQ(docx_problems(input, saved, carrier.secret), "");
      // The copy reads as the document did, with only the secret masked.
      std::string expected = document->text;
      const std::string masked = mask_text(carrier.secret, U'\u2588');
      for (size_t at = expected.find(carrier.secret); at != std::string::npos; at = expected.find(carrier.secret, at)) {
        expected.replace(at, carrier.secret.size(), masked);
      }
      auto reopened = load_document(saved, nullptr);
      ASSERT_TRUE(reopened) << reopened.error().text();
      EXPECT_EQ(reopened->text, expected);
    }

    // A batch of the same file.
    worker.log->clear();
    const fs::path out = dir.path() / "out";
    ASSERT_TRUE(worker.send(Job::Batch{{input}, out, {carrier.secret}, testing::new_flag(), 3, 0.5f, 150.0f, false}));
    ASSERT_TRUE(worker.log->wait_for("redact:batch-done"));
    ASSERT_TRUE(worker.log->wait_for("redact:status", 2));  // working, then ready again
    const auto progress = worker.log->named("redact:batch-progress");
    ASSERT_EQ(progress.size(), 1u);
    const auto row = progress[0].value();
    ASSERT_EQ(row["ok"], true) << progress[0].json;
    EXPECT_GE(row["found"], 1);
    EXPECT_EQ(row["warnings"], nlohmann::json(carrier.warnings));
    const fs::path batch_copy = out / (input.stem().string() + "_redacted" + input.extension().string());
    EXPECT_EQ(traces(carrier.secret, batch_copy), "") << "batch copy";
    if (input.extension() == ".docx") {
      // The batch may redact more than the secret.
      EXPECT_EQ(docx_problems(input, batch_copy, ""), "");
    }
  }
}

}  // namespace
}  // namespace nuvrel::desktop
