#include "core/docx/docx_text.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "core/base/utf8.h"
#include "core/docx/docx_names.h"
#include "core/docx/xml_pull_reader.h"
#include "core/docx/zip_archive.h"

namespace nuvrel {
namespace {

using Runs = std::vector<std::pair<size_t, size_t>>;

// The indices of the entries whose text is extracted, in extraction order:
// the body, the headers, the footers, the notes and comments, then the
// glossary.
std::vector<size_t> text_parts(const std::vector<std::string>& names) {
  auto exact = [&names](std::string_view wanted) -> std::optional<size_t> {
    const auto it = std::find(names.begin(), names.end(), wanted);
    if (it == names.end()) return std::nullopt;
    return static_cast<size_t>(it - names.begin());
  };
  // Sorted by the names' bytes, so header10.xml comes before header2.xml.
  auto family = [&names](std::string_view prefix) {
    std::vector<size_t> found;
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i].starts_with(prefix) && names[i].ends_with(".xml")) found.push_back(i);
    }
    std::stable_sort(found.begin(), found.end(), [&names](size_t a, size_t b) { return names[a] < names[b]; });
    return found;
  };

  std::vector<size_t> parts;
  if (auto body = exact("word/document.xml")) parts.push_back(*body);
  for (size_t i : family("word/header")) parts.push_back(i);
  for (size_t i : family("word/footer")) parts.push_back(i);
  // The glossary (building blocks and AutoText) comes last: it is part of
  // the document that Word keeps and shows, and later parts move no offset
  // of the earlier ones.
  for (std::string_view name :
       {"word/footnotes.xml", "word/endnotes.xml", "word/comments.xml", "word/glossary/document.xml"}) {
    if (auto part = exact(name)) parts.push_back(*part);
  }
  return parts;
}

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
    const bool file_failed = package.error().stage == ZipReader::OpenFailure::Stage::kFile;
    return std::unexpected(error_with_context(std::move(package.error().error),
                                              file_failed ? "opening " + path_display(path) : "reading docx zip"));
  }

  DocxContent content;
  content.path = path.native();
  for (size_t index : text_parts(package->names())) {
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
