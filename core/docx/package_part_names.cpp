/*
 * Resolves a reference by undoing its escapes and then walking the joined path segment by segment,
 * with a stack that ".." pops, so the result has no leading, trailing or doubled slash.
 */
#include "core/docx/package_part_names.h"

#include <vector>

#include "core/base/percent_decoding.h"
#include "core/docx/xml_pull_reader.h"

namespace nuvrel {

std::string package_part_name(std::string_view folder, std::string_view escaped_target, bool percent_decode) {
  std::string target;
  // A target whose escapes cannot be undone is taken as written, replacing anything appended
  // before the failure.
  if (!xml_unescape_append(target, escaped_target)) target.assign(escaped_target);
  // Cut before percent decoding, so that a "%23" stays in the name as a "#".
  if (const size_t hash = target.find('#'); hash != std::string::npos) target.resize(hash);
  if (percent_decode) target = percent_decoded(target);
  const std::string path = target.starts_with('/') ? target : std::string(folder) + target;
  std::vector<std::string_view> segments;
  std::string_view rest = path;
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      // At the root there is nothing to pop: "../../a.xml" from "word/" gives "a.xml".
      if (!segments.empty()) segments.pop_back();
      continue;
    }
    segments.push_back(segment);
  }
  std::string part;
  for (const std::string_view segment : segments) {
    if (!part.empty()) part += '/';
    part += segment;
  }
  return part;
}

std::string_view part_folder(std::string_view part) {
  const size_t slash = part.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : part.substr(0, slash + 1);
}

}  // namespace nuvrel
