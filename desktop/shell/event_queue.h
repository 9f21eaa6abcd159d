// Events on their way from any thread to the page. Events keep the order in
// which they were pushed; the window's thread takes them in batches.
#ifndef NUVREL_DESKTOP_SHELL_EVENT_QUEUE_H_
#define NUVREL_DESKTOP_SHELL_EVENT_QUEUE_H_

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace nuvrel::desktop {

struct QueuedEvent {
  std::string name;
  std::string payload;  // compact JSON
};

class EventQueue {
 public:
  // `wake` runs on the pushing thread whenever the queue goes from empty to
  // holding an event; it must arrange for take_all on the window's thread.
  explicit EventQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

  void push(std::string name, std::string payload);
  std::vector<QueuedEvent> take_all();

 private:
  std::function<void()> wake_;
  std::mutex mutex_;
  std::vector<QueuedEvent> events_;
};

// The script that hands `events` to the page's bridge in one call.
std::string event_delivery_script(const std::vector<QueuedEvent>& events);

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_SHELL_EVENT_QUEUE_H_
