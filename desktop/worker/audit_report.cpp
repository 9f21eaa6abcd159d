/*
 * Builds the whole report in memory, then hands it to the private-file writer in one call. Rows
 * come from the entities; the spans only decide which entities get one.
 */
#include "desktop/worker/audit_report.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/base/utf8.h"
#include "core/page_geometry.h"
#include "desktop/worker/private_file.h"

namespace nuvrel::desktop {

std::string csv_field(std::string_view text) {
  std::string field = "\"";
  // Commas and line breaks need no escape inside the quotes; `a"b` becomes `"a""b"`.
  for (char c : text) {
    if (c == '"') field += '"';
    field += c;
  }
  field += '"';
  return field;
}

std::filesystem::path audit_report_path(const std::filesystem::path& dest) {
  std::filesystem::path report = dest;
  // Appending keeps the copy's own extension, so a.pdf and a.docx get separate reports:
  // a.pdf.audit.csv and a.docx.audit.csv.
  report += ".audit.csv";
  return report;
}

std::string audit_report_text(const Document& document, const std::vector<Entity>& entities,
                              const std::vector<Span>& spans) {
  std::string text(kAuditHeader);
  for (const Entity& entity : entities) {
    // A single span must hold the whole entity: spans 0-5 and 5-10 together do not cover an entity
    // at 3-8.
    const bool covered = std::any_of(spans.begin(), spans.end(), [&](const Span& span) {
      return span.start <= entity.start && entity.end <= span.end;
    });
    if (!covered) continue;
    const std::vector<PageRect> rects = span_rects(document, entity.start, entity.end);
    // Page numbers count from zero inside and from one in the report; an entity without rectangles
    // leaves the column empty.
    const std::string page = rects.empty() ? std::string() : fmt::format("{}", rects.front().page + 1);
    text += fmt::format("{},{},{},{},{:.2f},{}\n", category_key_text(entity.category), csv_field(entity.label),
                        csv_field(entity.text), page, entity.confidence, entity_source_name(entity.source));
  }
  return text;
}

std::expected<std::string, std::string> write_audit_csv(const Document& document, const std::vector<Entity>& entities,
                                                        const std::vector<Span>& spans,
                                                        const std::filesystem::path& dest) {
  const std::filesystem::path report = audit_report_path(dest);
  auto written = write_private_file(report, audit_report_text(document, entities, spans));
  if (!written) return std::unexpected(error_text(written.error()));
  return path_display(report);
}

}  // namespace nuvrel::desktop
