#pragma once
// Publish/subscribe: Post calls every handler registered for the event's type synchronously,
// on the posting thread, before it returns. Posting a type nobody subscribed to does nothing.
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

class TEventBus {
public:
  static TEventBus& Default();

  template <class TEvent>
  void RegisterSubscriberForEvents(const void* subscriber,
                                   std::function<void(const std::shared_ptr<TEvent>&)> handler) {
    FHandlers[typeid(TEvent)].push_back({subscriber, [h = std::move(handler)](const std::shared_ptr<void>& e) {
                                           h(std::static_pointer_cast<TEvent>(e));
                                         }});
  }

  // A subscriber that dies before the program ends takes its handlers with it.
  void UnregisterSubscriber(const void* subscriber);
  bool IsSubscribed(const void* subscriber) const;

  template <class TEvent>
  void Post(const std::shared_ptr<TEvent>& event) {
    PostErased(typeid(TEvent), event);
  }

private:
  struct Handler {
    const void* Subscriber;
    std::function<void(const std::shared_ptr<void>&)> Call;
  };
  void PostErased(std::type_index type, const std::shared_ptr<void>& event);
  std::unordered_map<std::type_index, std::vector<Handler>> FHandlers;
};
