// Copies of documents that carry a redacted text outside the text that is
// masked or drawn over: a form field's value, a link's target, a bookmark's
// title, a Word hyperlink's target and a field instruction; in PDFs every
// object a page copied as it is would take along (annotations, appearances,
// popups, field trees, scripts, metadata, files, beads, forms never drawn,
// comments in the content); in Word every other place a package can hold it
// (other parts, attributes, relationship targets, text parts of unusual
// names, CDATA, parts that are not XML). Each document is copied once as the
// review saves it and once by a batch; neither copy may hold the text
// anywhere, decompressed, in UTF-8, UTF-16 or hexadecimal, behind XML or HTML
// references, percent escapes or quoted-printable, nor show it to pdftotext
// or OCR, and the batch reports the copy's warnings for the file. A PDF page
// with nothing to hide is still copied as it is; a Word copy still opens in
// python-docx with every XML part well-formed, and keeps the text the user
// did not redact.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>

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
  // The pages the saved copy draws as pictures; nullopt: not checked.
  std::optional<std::vector<uint64_t>> pictured = std::nullopt;
};

const std::string kKeptSecret = "alice.smith@example.com";
const std::vector<uint64_t> kFirstTwo = {0, 1};
const std::string kAnnotationWarning = "annotations with text on page 2 copied unprocessed — review manually";

// Page 1 shows the secret and is redacted; page 2 carries it once more in
// its objects; page 3 holds nothing to hide and stays as it is.
Carrier kept(const char* kind, std::vector<std::string> warnings = {}) {
  return {kind, "kept.pdf", kKeptSecret, true, std::move(warnings), kFirstTwo};
}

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
    // Drawn on page 2: appearances of annotations without contents, a
    // widget's appearance that its value no longer says, a button's caption.
    kept("kept_stamp_appearance"),
    kept("kept_square_appearance"),
    kept("kept_freetext_appearance"),
    kept("kept_widget_stale_appearance", {kFormWarning}),
    kept("kept_button_caption", {kFormWarning}),
    // In page 2's annotations, not drawn.
    kept("kept_link_contents"),
    kept("kept_popup_contents"),
    kept("kept_redact_overlay"),
    kept("kept_popup_parent_on_redacted_page"),
    kept("kept_file_attachment"),
    kept("kept_named_destination"),
    kept("kept_uri_references"),
    // In page 2's widgets and the field tree above them.
    kept("kept_widget_name", {kFormWarning}),
    kept("kept_widget_tooltip", {kFormWarning}),
    kept("kept_widget_default", {kFormWarning}),
    kept("kept_widget_rich_value", {kFormWarning}),
    kept("kept_sibling_field", {kFormWarning}),
    // In page 2 itself and its resources.
    kept("kept_page_script"),
    kept("kept_page_metadata"),
    kept("kept_piece_info"),
    kept("kept_associated_file"),
    kept("kept_optional_content_name"),
    kept("kept_bead_thread"),
    // A form page 2 never draws is left out, and the page is copied as it is.
    {"kept_unused_form", "kept.pdf", kKeptSecret, true, {}, std::vector<uint64_t>{0}},
    kept("kept_content_comment"),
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

// `text` with its HTML character references written as the characters they
// stand for: decimal and hexadecimal ones, and the named ones for "@" and
// ".", as a link target may be written.
std::string references_resolved(const std::string& text) {
  static const std::regex reference("&(#[0-9]+|#x[0-9a-f]+|commat|period);?");
  std::string out;
  auto at = text.cbegin();
  for (std::sregex_iterator it(text.begin(), text.end(), reference), end; it != end; ++it) {
    out.append(at, (*it)[0].first);
    const std::string name = (*it)[1];
    if (name == "commat") {
      out += '@';
    } else if (name == "period") {
      out += '.';
    } else {
      const unsigned long code = name[1] == 'x' ? std::stoul(name.substr(2), nullptr, 16) : std::stoul(name.substr(1));
      out += code < 128 ? static_cast<char>(code) : '?';
    }
    at = (*it)[0].second;
  }
  out.append(at, text.cend());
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

// What OCR reads on the copy's pages, lower-cased; empty for Word. One
// tesseract on one thread reads every page (from a list of their files).
std::string ocr_text(const fs::path& copy, const fs::path& work) {
  if (copy.extension() != ".pdf") return {};
  const fs::path prefix = work / "page";
  run_tool({"pdftoppm", "-r", "150", "-png", copy.string(), prefix.string()});
  std::string list;
  for (const auto& entry : fs::directory_iterator(work)) {
    if (entry.path().extension() == ".png") list += entry.path().string() + "\n";
  }
  const fs::path list_file = work / "pages.txt";
  std::ofstream(list_file) << list;
  setenv("OMP_THREAD_LIMIT", "1", 1);
  return lower(run_tool({"tesseract", list_file.string(), "-"}).out);
}

// The decoded content streams of page `page` (0-based) as qpdf reads them.
std::string page_content(const fs::path& pdf, size_t page) {
  const std::string listing = run_tool({"qpdf", "--show-pages", pdf.string()}).out;
  const std::string heading = "page " + std::to_string(page + 1) + ":";
  size_t at = listing.find(heading);
  if (at == std::string::npos) return "no page " + std::to_string(page + 1);
  const size_t end = listing.find("page ", at + heading.size());
  std::string content;
  std::istringstream lines(listing.substr(at, end == std::string::npos ? std::string::npos : end - at));
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    const size_t object = line.find(" 0 R");
    if (line.starts_with("    ") && object != std::string::npos) {
      content += run_tool({"qpdf", "--show-object=" + line.substr(4, object - 4), "--filtered-stream-data", pdf.string()}).out;
    }
  }
  return content;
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
  if (bytes.find(hex(utf16(secret, true))) != std::string::npos) found += " UTF-16BE-hex";
  if (references_resolved(bytes).find(secret) != std::string::npos && bytes.find(secret) == std::string::npos) {
    found += " HTML-references";
  }
  if (copy.extension() == ".pdf" && lower(run_tool({"pdftotext", copy.string(), "-"}).out).find(secret) != std::string::npos) {
    found += " pdftotext";
  }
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

void PrintTo(const Carrier& carrier, std::ostream* out) { *out << carrier.kind; }

class CopyCarriers : public ::testing::TestWithParam<Carrier> {};

TEST_P(CopyCarriers, NeitherASavedCopyNorABatchKeepsTheRedactedText) {
  RunningWorker worker;
  worker.log->wait_for("redact:status", 2);
  const Carrier& carrier = GetParam();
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
  if (carrier.pictured) {
    EXPECT_EQ(copy->pages_rasterized, *carrier.pictured);
    // The page with nothing to hide keeps its text and its content as it was.
    EXPECT_EQ(run_tool({"pdftotext", "-f", "3", "-l", "3", saved.string(), "-"}).out,
              run_tool({"pdftotext", "-f", "3", "-l", "3", input.string(), "-"}).out);
    EXPECT_EQ(page_content(saved, 2), page_content(input, 2));
  }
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

INSTANTIATE_TEST_SUITE_P(Each, CopyCarriers, ::testing::ValuesIn(kCarriers),
                         [](const ::testing::TestParamInfo<Carrier>& info) { return std::string(info.param.kind); });

}  // namespace
}  // namespace nuvrel::desktop
