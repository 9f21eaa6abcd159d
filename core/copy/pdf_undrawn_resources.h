// What the resources of the pages a PDF copy keeps name and none of them
// draws.
//
// Many producers give every page of a document one resources dictionary
// that names the pictures and forms of all its pages, a scanner's PDF the
// scan of each. A page copied as it is takes that dictionary along, and
// with it the scan of a page the copy made into a picture: the copy would
// hold, unseen but whole, what was redacted. So would a picture a page
// names and never draws, which nobody read.
#ifndef NUVREL_CORE_COPY_PDF_UNDRAWN_RESOURCES_H_
#define NUVREL_CORE_COPY_PDF_UNDRAWN_RESOURCES_H_

#include <vector>

#include "core/base/core_error.h"

class QPDF;

namespace nuvrel {

// Takes out of the resources that the pages of `pdf` with `pictured[i]`
// false (the pages the copy keeps) draw with, their own and those of the
// forms, patterns, soft masks, Type 3 glyphs and annotation appearances
// (every state) they draw, each picture, form, pattern, shading, graphics
// state and font that no content of those pages names. A name that content
// uses and its own resources lack is kept in every resources dictionary it
// is drawn within, since readers look for it there. Where a content cannot
// be read (it cannot be decoded within the stream limit, names too many
// resources or nests past the form depth readers draw), the dictionaries it
// is drawn within keep everything. Resources that pages made into pictures
// alone use are left as they are: the copy does not take them along.
Result<void> drop_undrawn_resources(QPDF& pdf, const std::vector<bool>& pictured);

}  // namespace nuvrel

#endif  // NUVREL_CORE_COPY_PDF_UNDRAWN_RESOURCES_H_
