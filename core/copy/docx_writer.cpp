#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "core/base/atomic_file.h"
#include "core/base/utf8.h"
#include "core/copy/docx_hidden_content.h"
#include "core/copy/docx_kept_carriers.h"
#include "core/copy/docx_kept_links.h"
#include "core/copy/kept_text.h"
#include "core/copy/redacted_writers.h"
#include "core/document.h"
#include "core/docx/docx_names.h"
#include "core/docx/xml_pull_reader.h"
#include "core/docx/zip_archive.h"

namespace nuvrel {
namespace {

using SpanIt = std::vector<Span>::const_iterator;

// The first merged span that ends after `offset`; spans before it cannot
// touch anything at or after `offset`, since the list is sorted and disjoint.
SpanIt first_span_ending_after(const std::vector<Span>& merged, uint64_t offset) {
  return std::upper_bound(merged.begin(), merged.end(), offset,
                          [](uint64_t value, const Span& span) { return value < span.end; });
}

bool any_run_redacted(const DocxPart& part, const std::vector<Span>& merged) {
  for (const auto& [start, end] : part.runs) {
    const SpanIt span = first_span_ending_after(merged, start);
    if (span != merged.end() && span->start < end) return true;
  }
  return false;
}

// The run's recorded text with exactly the redacted characters masked.
std::string redacted_run_text(std::string_view text, size_t run_start, size_t run_end,
                              const std::vector<Span>& merged, char32_t mask) {
  std::string out;
  size_t p = run_start;
  for (SpanIt span = first_span_ending_after(merged, run_start); span != merged.end() && span->start < run_end;
       ++span) {
    const size_t lo = std::max<size_t>(span->start, run_start);
    const size_t hi = std::min<size_t>(span->end, run_end);
    if (lo >= hi) continue;
    out.append(text.substr(p, lo - p));
    out += mask_text(text.substr(lo, hi - lo), mask);
    p = hi;
  }
  out.append(text.substr(p, run_end - p));
  return out;
}

// The part with each w:t element's content replaced by its run's redacted
// text. Everything else, tags included, is written exactly as read, and the
// k-th w:t element is paired with the k-th run recorded when the document
// was opened.
Result<std::string> rewrite_part(std::string_view xml, const DocxContent& content, const DocxPart& part,
                                 const std::vector<Span>& merged, char32_t mask) {
  XmlPullReader reader(xml);
  std::string out;
  out.reserve(xml.size() + xml.size() / 4);
  size_t k = 0;
  for (;;) {
    Result<std::optional<XmlEvent>> next = reader.next();
    if (!next) return fail("xml: {}", next.error().text());
    if (!*next) return out;
    const XmlEvent& event = **next;
    out += event.raw;
    if (event.kind == XmlEventKind::kEmpty && is_word_element(event, "t")) {
      ++k;
      continue;
    }
    if (event.kind != XmlEventKind::kStart || !is_word_element(event, "t")) continue;

    if (k >= part.runs.size()) return fail("more <w:t> than at open");
    const auto [run_start, run_end] = part.runs[k];
    xml_escape_append(out, redacted_run_text(content.text, run_start, run_end, merged, mask));
    // The element's own content is replaced whole: its text, and anything
    // else in it that the text extraction did not count.
    for (;;) {
      Result<std::optional<XmlEvent>> inner = reader.next();
      if (!inner) return fail("xml: {}", inner.error().text());
      if (!*inner) return fail("unterminated <w:t>");
      if ((*inner)->kind == XmlEventKind::kEnd && is_word_element(**inner, "t")) {
        out += (*inner)->raw;
        break;
      }
    }
    ++k;
  }
}

constexpr std::array<std::string_view, 7> kScrubbedProperties = {
    "title", "subject", "creator", "keywords", "description", "lastModifiedBy", "category"};

// The core properties with the text of the identifying properties removed;
// the elements themselves and every other property stay.
Result<std::string> scrub_core_properties(std::string_view xml) {
  XmlPullReader reader(xml);
  std::string out;
  out.reserve(xml.size());
  bool inside = false;
  for (;;) {
    Result<std::optional<XmlEvent>> next = reader.next();
    if (!next) return fail("xml: {}", next.error().text());
    if (!*next) return out;
    const XmlEvent& event = **next;
    switch (event.kind) {
      case XmlEventKind::kStart: {
        const size_t colon = event.name.find(':');
        const std::string_view local = colon == std::string_view::npos ? event.name : event.name.substr(colon + 1);
        inside = std::find(kScrubbedProperties.begin(), kScrubbedProperties.end(), local) != kScrubbedProperties.end();
        out += event.raw;
        break;
      }
      case XmlEventKind::kEnd:
        out += event.raw;
        inside = false;
        break;
      case XmlEventKind::kText:
      // A CDATA section is the property's text as much as plain character
      // data is; keeping it would leave the title readable.
      case XmlEventKind::kCData:
        if (!inside) out += event.raw;
        break;
      default:
        out += event.raw;
        break;
    }
  }
}

bool is_embedded_object(std::string_view name) {
  return name.starts_with("word/embeddings/") || name.starts_with("word/objects/");
}

// The parts of the document proper that may hold tracked changes and
// fields: the text parts and any other part of the document's own XML.
bool is_word_xml(std::string_view name) { return name.starts_with("word/") && name.ends_with(".xml"); }

// The thumbnail parts of the package; a relationships part that cannot be
// read fails as it would when copied.
Result<std::set<std::string>> find_thumbnails(const ZipReader& package) {
  const std::vector<std::string>& names = package.names();
  const auto rels = std::find(names.begin(), names.end(), "_rels/.rels");
  if (rels == names.end()) return thumbnail_parts(names, {});
  Result<std::string> xml = package.read(static_cast<size_t>(rels - names.begin()));
  if (!xml) return std::unexpected(std::move(xml.error()));
  return thumbnail_parts(names, *xml);
}

}  // namespace

Result<WriterResult> write_docx_copy(const Document& document, const std::vector<Span>& merged,
                                     const std::filesystem::path& destination, const CopyOptions& options) {
  const auto* content = std::get_if<DocxContent>(&document.layout);
  if (content == nullptr) return fail("not a Word document");

  auto source = ZipReader::open(content->path);
  if (!source) {
    if (source.error().stage == ZipReader::OpenFailure::Stage::kFile) {
      return std::unexpected(
          error_with_context(std::move(source.error().error), "reopening " + utf8_lossy(content->path)));
    }
    return std::unexpected(std::move(source.error().error));
  }

  const Result<std::set<std::string>> thumbnails =
      with_context(find_thumbnails(*source), [] { return std::string("rewriting _rels/.rels"); });
  if (!thumbnails) return std::unexpected(thumbnails.error());

  const std::string creating = "creating " + path_display(destination);
  Result<AtomicFile> file = AtomicFile::create(destination);
  if (!file) return std::unexpected(error_with_context(std::move(file.error()), creating));
  Result<ZipWriter> writer = ZipWriter::create(file->temp_path());
  if (!writer) return std::unexpected(error_with_context(std::move(writer.error()), creating));

  // The hyperlinks whose target holds a redacted text, by relationships
  // part: the copy drops them, as it masks the text that showed them.
  const KeptTexts kept(content->text, merged);
  std::map<std::string, std::set<std::string>, std::less<>> kept_links;
  if (!kept.empty()) {
    for (size_t index = 0; index < source->names().size(); ++index) {
      const std::string& name = source->names()[index];
      if (!name.starts_with("word/") || !name.ends_with(".rels")) continue;
      // One that cannot be read fails below, when it is copied.
      if (Result<std::string> xml = source->read(index)) {
        if (auto ids = kept_hyperlink_ids(*xml, kept); !ids.empty()) kept_links.emplace(name, std::move(ids));
      }
    }
  }
  const std::set<std::string> no_links;
  auto links_in = [&kept_links, &no_links](const std::string& relationships) -> const std::set<std::string>& {
    const auto found = kept_links.find(relationships);
    return found == kept_links.end() ? no_links : found->second;
  };

  // A name that occurs twice keeps the runs of its first part.
  std::unordered_map<std::string_view, const DocxPart*> parts;
  for (const DocxPart& part : content->parts) parts.emplace(part.name, &part);

  // What the redactions took out, to be found again where the text
  // extraction does not look.
  std::vector<std::string> redacted_texts;
  for (const Span& span : merged) {
    if (span.start < span.end && span.end <= content->text.size()) {
      redacted_texts.emplace_back(content->text.substr(span.start, span.end - span.start));
    }
  }

  // The last pass over every entry, for what the steps above do not reach.
  const DocxKeptCarriers carriers(kept.texts(), options.mask);
  std::vector<std::string> left_in;

  WriterResult result;
  const ZipReader& package = *source;
  const std::vector<std::string>& names = package.names();
  // What the copy keeps unread, found while the entries are written.
  DocxUnreadContent unread;
  for (size_t index = 0; index < names.size(); ++index) {
    const std::string& name = names[index];
    auto unchanged = [&package, index]() { return package.read(index); };
    ZipWriter::Content entry = unchanged;
    auto rewritten = [&name](auto xml) {
      return with_context(std::move(xml), [&name] { return "rewriting " + utf8_lossy(name); });
    };

    // A picture of the first page as it was before any redaction.
    if (thumbnails->contains(name)) continue;
    unread.note_name(name);
    const auto part = parts.find(name);
    if (part != parts.end() || is_word_xml(name)) {
      // Parts without a redacted run or a tracked deletion are copied as
      // read; a part outside the text parts has no runs to redact.
      const DocxPart* runs = part != parts.end() ? part->second : nullptr;
      const bool redacted = runs != nullptr && any_run_redacted(*runs, merged);
      const std::set<std::string>* links = &links_in(relationships_part_of(name));
      entry = [&package, index, content, runs, redacted, &merged, &options, &unread, &redacted_texts, rewritten,
               &kept, links]() -> Result<std::string> {
        Result<std::string> xml = package.read(index);
        if (!xml) return xml;
        if (redacted) {
          xml = rewritten(rewrite_part(*xml, *content, *runs, merged, options.mask));
          if (!xml) return xml;
        }
        if (!kept.empty() && may_hold_kept_links(*xml, *links)) {
          xml = rewritten(strip_kept_links(*xml, *links, kept, options.mask));
          if (!xml) return xml;
        }
        if (holds_drawing_descriptions(*xml)) {
          Result<MaskedDescriptions> masked = rewritten(mask_drawing_descriptions(*xml, redacted_texts, options.mask));
          if (!masked) return std::unexpected(std::move(masked.error()));
          unread.descriptions = unread.descriptions || masked->revealing;
          *xml = std::move(masked->xml);
        }
        if (holds_deleted_text(*xml)) {
          xml = rewritten(mask_deleted_text(*xml, options.mask));
          if (!xml) return xml;
        }
        // Warned about for what the copy still holds.
        unread.fields = unread.fields || holds_revealing_field(*xml);
        return xml;
      };
    } else if (!thumbnails->empty() && name == "_rels/.rels") {
      entry = [&package, index, &thumbnails, rewritten]() -> Result<std::string> {
        Result<std::string> xml = package.read(index);
        if (!xml) return xml;
        return rewritten(drop_relationships_to(*xml, *thumbnails));
      };
    } else if (!thumbnails->empty() && name == "[Content_Types].xml") {
      entry = [&package, index, &thumbnails, &names, rewritten]() -> Result<std::string> {
        Result<std::string> xml = package.read(index);
        if (!xml) return xml;
        return rewritten(drop_content_types_of(*xml, *thumbnails, names));
      };
    } else if (name.starts_with("word/") && name.ends_with(".rels")) {
      entry = [&package, index, &unread, links = &links_in(name), rewritten]() -> Result<std::string> {
        Result<std::string> xml = package.read(index);
        if (xml && !links->empty()) xml = rewritten(drop_relationships_with_ids(*xml, *links));
        if (xml) unread.hyperlinks = unread.hyperlinks || holds_revealing_hyperlink(*xml);
        return xml;
      };
    } else if (options.scrub_metadata && name == "docProps/core.xml") {
      entry = [&package, index]() -> Result<std::string> {
        Result<std::string> xml = package.read(index);
        if (!xml) return xml;
        return with_context(scrub_core_properties(*xml), [] { return std::string("scrubbing core.xml"); });
      };
    } else if (is_embedded_object(name)) {
      result.warnings.push_back("embedded object " + utf8_lossy(name) + " copied unprocessed — review manually");
    }
    if (!carriers.empty()) {
      entry = [made = std::move(entry), &carriers, &name, &left_in,
               text_part = part != parts.end()]() -> Result<std::string> {
        Result<std::string> content = made();
        if (!content) return content;
        DocxKeptCarriers::Masked masked = carriers.mask_entry(name, std::move(*content), text_part);
        // Named once, should the archive writer ask for an entry again.
        if (masked.left && (left_in.empty() || left_in.back() != name)) left_in.push_back(name);
        return std::move(masked.content);
      };
    }
    if (Result<void> added = writer->add(name, std::move(entry)); !added) return std::unexpected(added.error());
  }

  if (Result<void> finished = writer->finish(); !finished) return std::unexpected(finished.error());
  for (std::string& warning : unread.warnings()) result.warnings.push_back(std::move(warning));
  for (const std::string& name : left_in) {
    result.warnings.push_back(utf8_lossy(name) + " holds a redacted text the copy could not mask — review manually");
  }
  if (Result<void> committed = file->commit(); !committed) {
    return std::unexpected(error_with_context(std::move(committed.error()), creating));
  }
  return result;
}

}  // namespace nuvrel
