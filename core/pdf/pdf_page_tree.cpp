/*
 * Flattens the page tree into a list using an explicit stack. Each turn pops a node, checks it,
 * settles which resources apply to it, then records it as a page or pushes its kids with those
 * resources attached. The first broken rule ends the walk with an error, and the pages gathered so
 * far are dropped.
 */
#include "core/pdf/pdf_page_tree.h"

#include <set>

#include <fmt/format.h>

namespace nuvrel {
namespace {

// Names an object for an error message, such as "12 0 R"; a direct object has no number to give.
std::string reference(const QPDFObjectHandle& object) {
  return object.isIndirect() ? object.getObjGen().unparse(' ') + " R" : "a direct object";
}

struct Pending {
  QPDFObjectHandle node;
  int depth;
  QPDFObjectHandle resources;  // inherited from above
  QPDFObjGen owner;
};

}  // namespace

std::expected<std::vector<PdfTreePage>, std::string> walk_pdf_page_tree(QPDF& pdf) {
  QPDFObjectHandle root = pdf.getRoot().getKey("/Pages");
  if (!root.isDictionary()) return std::unexpected(std::string("the document has no page tree"));
  std::vector<PdfTreePage> pages;
  std::set<QPDFObjGen> seen;
  std::vector<Pending> pending = {{root, 1, QPDFObjectHandle::newNull(), QPDFObjGen()}};
  while (!pending.empty()) {
    Pending next = std::move(pending.back());
    pending.pop_back();
    // Only indirect nodes are remembered: direct ones share the object number 0, so a second one
    // would wrongly count as a repeat.
    if (next.node.isIndirect() && !seen.insert(next.node.getObjGen()).second) {
      return std::unexpected(fmt::format("the page tree reaches node {} twice (a loop, or a node listed twice)",
                                         reference(next.node)));
    }
    // The root has depth 1, so a node at depth 256 passes and one at 257 is refused.
    if (next.depth > kMaxPdfPageTreeDepth) {
      return std::unexpected(fmt::format("the page tree is more than {} levels deep (at node {})",
                                         kMaxPdfPageTreeDepth, reference(next.node)));
    }
    // A node's own dictionary replaces the inherited one whole; the two are not merged.
    if (QPDFObjectHandle own = next.node.getKey("/Resources"); own.isDictionary()) {
      next.resources = own;
      next.owner = own.isIndirect() ? own.getObjGen() : next.node.getObjGen();
    }
    if (!next.node.hasKey("/Kids")) {
      pages.push_back({next.node, next.resources, next.owner});
      continue;
    }
    QPDFObjectHandle kids = next.node.getKey("/Kids");
    if (!kids.isArray()) {
      return std::unexpected(fmt::format("page tree node {} has a /Kids that is not an array", reference(next.node)));
    }
    // Pushed last to first, so that the first kid is taken first.
    for (int i = kids.getArrayNItems() - 1; i >= 0; --i) {
      QPDFObjectHandle kid = kids.getArrayItem(i);
      if (!kid.isDictionary()) {
        return std::unexpected(fmt::format("page tree node {} lists {}, which is not a page or a node",
                                           reference(next.node), reference(kid)));
      }
      pending.push_back({kid, next.depth + 1, next.resources, next.owner});
    }
  }
  return pages;
}

}  // namespace nuvrel
