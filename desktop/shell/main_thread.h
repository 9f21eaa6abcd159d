// Handing work to the window's thread, the only one that may touch GTK.
#ifndef NUVREL_DESKTOP_SHELL_MAIN_THREAD_H_
#define NUVREL_DESKTOP_SHELL_MAIN_THREAD_H_

#include <functional>

namespace nuvrel::desktop {

// Runs `work` on the window's thread: at once when called from the running
// main loop, else from that loop later, in the order of the calls.
void run_on_main_thread(std::function<void()> work);

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_SHELL_MAIN_THREAD_H_
