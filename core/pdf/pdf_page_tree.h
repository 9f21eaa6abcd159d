// The pages of a PDF file as its page tree lists them, found without
// recursion.
//
// Readers walk the page tree recursively, each with a depth it gives up at,
// and a hostile tree (one that lists itself, or one thirty thousand levels
// deep) either overflows their stack or hides pages from one reader that
// another shows. The tree is walked here with a stack of its own, and any
// tree that is not a plain tree within kMaxPdfPageTreeDepth levels is an
// error that names the node at fault, so that what is searched and copied
// is every page there is.
#ifndef NUVREL_CORE_PDF_PDF_PAGE_TREE_H_
#define NUVREL_CORE_PDF_PDF_PAGE_TREE_H_

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <expected>
#include <string>
#include <vector>

namespace nuvrel {

// Far below the depth the renderer gives up at, far above any real tree
// (a tree of ten kids a node holds ten billion pages in ten levels).
inline constexpr int kMaxPdfPageTreeDepth = 256;

struct PdfTreePage {
  QPDFObjectHandle page;
  // The page's resources, its own or the nearest node's above it; null
  // when neither has any.
  QPDFObjectHandle resources;
  // What the resources are known by: their own object, or, when they are
  // written inside a dictionary, the page or node that holds them.
  QPDFObjGen resources_owner;
};

// Every page in order; or why the tree cannot be read as one: a node
// reached twice (a loop among them), a tree deeper than
// kMaxPdfPageTreeDepth, a /Kids that is not an array or an entry of it that
// is not a dictionary. A node with /Kids is an inner node, any other a
// page, as readers tell them apart.
std::expected<std::vector<PdfTreePage>, std::string> walk_pdf_page_tree(QPDF& pdf);

}  // namespace nuvrel

#endif  // NUVREL_CORE_PDF_PDF_PAGE_TREE_H_
