// The audit report: a CSV file beside a redacted copy that lists what the
// redaction removed, one row per detected entity that a redacted span
// covers. It holds that personal data in the clear, so only its owner may
// read it.
#ifndef NUVREL_DESKTOP_WORKER_AUDIT_REPORT_H_
#define NUVREL_DESKTOP_WORKER_AUDIT_REPORT_H_

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/copy/redacted_copy.h"
#include "core/detect/entity.h"
#include "core/document.h"

namespace nuvrel::desktop {

inline constexpr std::string_view kAuditHeader = "category,label,text,page,confidence,source\n";

// `text` between double quotes, each double quote inside doubled.
std::string csv_field(std::string_view text);

// The report beside `dest`: its whole file name followed by ".audit.csv".
std::filesystem::path audit_report_path(const std::filesystem::path& dest);

// The report's text: the header, then in entity order one row for each
// entity that lies wholly inside one of `spans` (unsorted, unmerged).
std::string audit_report_text(const Document& document, const std::vector<Entity>& entities,
                              const std::vector<Span>& spans);

// Writes the report beside `dest`, replacing one of that name. Answers the
// report's path as text, or the system's error text.
std::expected<std::string, std::string> write_audit_csv(const Document& document, const std::vector<Entity>& entities,
                                                        const std::vector<Span>& spans,
                                                        const std::filesystem::path& dest);

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_WORKER_AUDIT_REPORT_H_
