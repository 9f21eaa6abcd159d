#include "core/docx/docx_text.h"

#include <optional>
#include <string_view>

#include "core/base/utf8.h"
#include "core/docx/docx_names.h"
#include "core/docx/docx_text_parts.h"
#include "core/docx/xml_pull_reader.h"
#include "core/docx/zip_archive.h"

namespace nuvrel {
namespace {

using Runs = std::vector<std::pair<size_t, size_t>>;

// Appends the visible text of one part to `text` and returns where each of
// its w:t elements landed. Only w:t content is text; paragraph ends, breaks
// and tabs become a line feed or a tab so that words of different
// paragraphs or cells never run together.
Result<Runs> extract_part(std::string_view xml, std::string& text) {
  XmlPullReader reader(xml);
  // The start of the open run, if any (a plain pair: g++ 12 misreads an
  // optional here as used uninitialised).
  bool run_open = false;
  size_t run_start = 0;
  Runs runs;
  for (;;) {
    Result<std::optional<XmlEvent>> next = reader.next();
    if (!next) return fail("xml: {}", next.error().text());
    if (!*next) return runs;
    const XmlEvent& event = **next;
    switch (event.kind) {
      case XmlEventKind::kStart:
        if (is_word_element(event, "t")) {
          run_open = true;
          run_start = text.size();
        }
        break;
      case XmlEventKind::kText:
        if (run_open) {
          if (Result<void> unescaped = xml_unescape_append(text, event.raw); !unescaped) {
            return fail("xml text: {}", unescaped.error().text());
          }
        }
        break;
      // A CDATA section in a run is its text taken literally, as Word
      // shows it.
      case XmlEventKind::kCData:
        if (run_open) {
          const std::string_view data = xml_cdata_text(event.raw);
          if (!is_valid_utf8(data)) return fail("xml text: {}", "CDATA section is not valid UTF-8");
          text += data;
        }
        break;
      case XmlEventKind::kEnd:
        if (is_word_element(event, "t")) {
          if (!run_open) return fail("</w:t> without <w:t>");
          runs.emplace_back(run_start, text.size());
          run_open = false;
        } else if (is_word_element(event, "p")) {
          text += '\n';
        }
        break;
      case XmlEventKind::kEmpty:
        if (is_word_element(event, "t")) {
          runs.emplace_back(text.size(), text.size());
        } else if (!run_open && is_word_element(event, "br")) {
          text += '\n';
        } else if (!run_open && is_word_element(event, "tab")) {
          text += '\t';
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace

Result<DocxContent> extract_docx_text(const std::filesystem::path& path) {
  auto package = ZipReader::open(path);
  if (!package) {
    using Stage = ZipReader::OpenFailure::Stage;
    const Stage stage = package.error().stage;
    if (stage == Stage::kDuplicateName) return std::unexpected(std::move(package.error().error));
    return std::unexpected(error_with_context(std::move(package.error().error),
                                              stage == Stage::kFile ? "opening " + path_display(path) : "reading docx zip"));
  }

  DocxContent content;
  content.path = path.native();
  for (size_t index : docx_text_parts(*package)) {
    const std::string& name = package->names()[index];
    Result<std::string> xml = package->read(index);
    if (!xml) return std::unexpected(std::move(xml.error()));
    if (!content.text.empty()) content.text += "\n\n";
    Result<Runs> runs = extract_part(*xml, content.text);
    if (!runs) return std::unexpected(error_with_context(std::move(runs.error()), "extracting " + utf8_lossy(name)));
    content.parts.push_back(DocxPart{name, std::move(*runs)});
  }
  if (content.parts.empty()) return fail("not a DOCX (no word/document.xml)");
  return content;
}

}  // namespace nuvrel
