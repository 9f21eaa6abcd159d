// Writing a qpdf document into an AtomicFile so that every write failure is
// seen.
//
// qpdf's own file output ignores a failed final flush and close, so on a
// full disk it can report success for a truncated file; committing that over
// the user's earlier copy would lose it.
#ifndef NUVREL_CORE_COPY_QPDF_OUTPUT_H_
#define NUVREL_CORE_COPY_QPDF_OUTPUT_H_

#include <functional>

#include "core/base/atomic_file.h"
#include "core/base/core_error.h"

class QPDF;
class QPDFWriter;

namespace nuvrel {

// Writes `pdf` with a QPDFWriter that `configure` has set up, appending its
// output to `file` (not committed). Failure: the operating system's error of
// the first write that failed, or qpdf's "qpdf" cause.
Result<void> write_qpdf(QPDF& pdf, AtomicFile& file, const std::function<void(QPDFWriter&)>& configure);

}  // namespace nuvrel

#endif  // NUVREL_CORE_COPY_QPDF_OUTPUT_H_
