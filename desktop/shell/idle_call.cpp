#include "desktop/shell/idle_call.h"

#include <glib.h>

namespace nuvrel::desktop {

void IdleCall::schedule(std::function<void()> work) {
  cancel();
  work_ = std::move(work);
  source_ = g_idle_add(
      +[](gpointer data) -> gboolean {
        auto& self = *static_cast<IdleCall*>(data);
        self.source_ = 0;
        // Moved out first: the work may schedule the next call.
        auto work = std::move(self.work_);
        work();
        return G_SOURCE_REMOVE;
      },
      this);
}

void IdleCall::cancel() {
  if (source_ != 0) g_source_remove(source_);
  source_ = 0;
  work_ = nullptr;
}

}  // namespace nuvrel::desktop
