#include "desktop/shell/url_text.h"

#include "core/copy/kept_text.h"

namespace nuvrel::desktop {

std::string percent_decode(std::string_view text) { return percent_decoded(text); }

}  // namespace nuvrel::desktop
