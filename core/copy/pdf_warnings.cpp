/*
 * Turns flags gathered for each page into warning sentences, at most one for each kind. Both
 * warning functions walk the pages once, collect 0-based indices in ascending order, and then
 * format only the lists that hold something, with page_list writing the numbers. An index past the
 * end of `pictured` counts as a page copied unchanged.
 */
#include "core/copy/pdf_warnings.h"

#include <fmt/format.h>

#include "core/copy/kept_text.h"

namespace nuvrel {

// Callers pass a list that is not empty: an empty one would give "pages " with no number after it.
std::string page_list(const std::vector<size_t>& pages) {
  std::string out = pages.size() == 1 ? "page " : "pages ";
  for (size_t i = 0; i < pages.size();) {
    // Moves j to the last index of the unbroken run that starts at i, so {0, 1, 4} becomes "pages
    // 1-2, 5". This relies on ascending order without duplicates.
    size_t j = i;
    while (j + 1 < pages.size() && pages[j + 1] == pages[j] + 1) ++j;
    if (i > 0) out += ", ";
    out += j == i ? fmt::format("{}", pages[i] + 1) : fmt::format("{}-{}", pages[i] + 1, pages[j] + 1);
    i = j + 1;
  }
  return out;
}

std::vector<std::string> unsearched_content_warnings(const PdfContent& content,
                                                     const std::vector<PdfPageTargets>& targets,
                                                     const std::vector<bool>& pictured, bool layered) {
  std::vector<size_t> pictures, undecodable, layers, annotations;
  for (size_t i = 0; i < content.pages.size(); ++i) {
    const PdfPage& page = content.pages[i];
    const bool kept = i >= pictured.size() || !pictured[i];
    const PdfPageTargets target = i < targets.size() ? targets[i] : PdfPageTargets{};
    // OCR drew the page with the annotations as shown.
    const bool unread = page.ocr ? target.unshown_annotation_pictures
                                 : page.has_pictures || target.annotation_pictures;
    if (kept && unread) pictures.push_back(i);
    // A page made into a picture keeps nothing of a picture that drew nothing.
    if (kept && page.has_undecodable_pictures) undecodable.push_back(i);
    // A page OCR read enters `pictures` only for unshown annotation pictures, so its own pictures
    // need this separate check. One page may stand in several lists.
    if (kept && page.ocr && page.has_pictures && layered) layers.push_back(i);
    if (kept ? page.has_annotation_text : page.has_drawn_annotation_text) annotations.push_back(i);
  }
  std::vector<std::string> warnings;
  if (!pictures.empty()) {
    warnings.push_back(fmt::format("pictures on {} copied unprocessed — review manually", page_list(pictures)));
  }
  if (!undecodable.empty()) {
    warnings.push_back(fmt::format("pictures that cannot be decoded on {} copied unprocessed — review manually",
                                   page_list(undecodable)));
  }
  if (!layers.empty()) {
    warnings.push_back(fmt::format("pictures on {} of a document with layers copied unprocessed — review manually",
                                   page_list(layers)));
  }
  if (!annotations.empty()) {
    warnings.push_back(
        fmt::format("annotations with text on {} copied unprocessed — review manually", page_list(annotations)));
  }
  return warnings;
}

std::vector<std::string> page_target_warnings(const std::vector<PdfPageTargets>& targets,
                                              const std::vector<bool>& pictured) {
  std::vector<size_t> unread;
  bool links = false;
  for (size_t i = 0; i < targets.size(); ++i) {
    // One flag for the whole document is enough, since this warning is a fixed text without page
    // numbers.
    links = links || (targets[i].revealing_link && (i >= pictured.size() || !pictured[i]));
    if (targets[i].unread_field) unread.push_back(i);
  }
  std::vector<std::string> warnings;
  if (links) warnings.emplace_back(kLinkTargetsWarning);
  if (!unread.empty()) {
    warnings.push_back(fmt::format("form field values too long to read on {} copied unprocessed — review manually",
                                   page_list(unread)));
  }
  return warnings;
}

}  // namespace nuvrel
