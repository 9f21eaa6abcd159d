/*
 * Passes the text on to the core library's percent decoder.
 */
#include "desktop/shell/url_text.h"

#include "core/base/percent_decoding.h"

namespace nuvrel::desktop {

std::string percent_decode(std::string_view text) { return percent_decoded(text); }

}  // namespace nuvrel::desktop
