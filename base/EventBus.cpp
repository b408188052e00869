/*
 * Keeps handlers for each event type and calls them when an event of that type is posted.
 * Subscribers are matched by pointer, so one call removes a subscriber from every type.
 */
#include "EventBus.h"

#include <algorithm>

TEventBus& TEventBus::Default() {
  static TEventBus bus;
  return bus;
}

void TEventBus::UnregisterSubscriber(const void* subscriber) {
  // Emptied lists stay in the map; posting then finds them and calls nothing.
  for (auto& [type, handlers] : FHandlers)
    std::erase_if(handlers, [subscriber](const Handler& h) { return h.Subscriber == subscriber; });
}

bool TEventBus::IsSubscribed(const void* subscriber) const {
  return std::ranges::any_of(FHandlers, [subscriber](const auto& entry) {
    return std::ranges::any_of(entry.second, [subscriber](const Handler& h) { return h.Subscriber == subscriber; });
  });
}

void TEventBus::PostErased(std::type_index type, const std::shared_ptr<void>& event) {
  const auto found = FHandlers.find(type);
  if (found == FHandlers.end()) return;
  // A copy, so that a handler may register or unregister subscribers while it runs.
  const auto handlers = found->second;
  for (const auto& handler : handlers) handler.Call(event);
}
