/*
 * Tests the dependency container and the event bus with small local interfaces. The container
 * tests cover named and default registrations, singleton and transient lifetimes, constructor
 * injection of registered interfaces, and factories whose call arguments replace some constructor
 * parameters. They also cover delegates, that resolving needs Build and registering after it is
 * refused, and that Clear releases singletons. The bus tests check synchronous delivery to every
 * subscriber of an event type and unsubscribing by owner.
 */
#include <gtest/gtest.h>

#include "Container.h"
#include "EventBus.h"
#include "Quorvel.Events.h"

namespace {

class IClock {
public:
  virtual ~IClock() = default;
  virtual std::wstring Name() = 0;
};
class TClockA : public IClock {
public:
  std::wstring Name() override { return L"A"; }
};
class TClockB : public IClock {
public:
  std::wstring Name() override { return L"B"; }
};

class IService {
public:
  virtual ~IService() = default;
  virtual std::shared_ptr<IClock> Clock() = 0;
};
class TService : public IService {
public:
  // Throws if the container ever injects a null clock.
  explicit TService(std::shared_ptr<IClock> clock) : FClock(std::move(clock)) { CheckNotNull(FClock, L"Clock"); }
  std::shared_ptr<IClock> Clock() override { return FClock; }

private:
  std::shared_ptr<IClock> FClock;
};

class IPart {
public:
  virtual ~IPart() = default;
};
class TPart : public IPart {};

// Built from two arguments of a factory and one service of the container.
class IAssembly {
public:
  virtual ~IAssembly() = default;
  std::shared_ptr<IPart> Part;
  std::shared_ptr<IClock> Clock;
  std::shared_ptr<IService> Service;
};
class TAssembly : public IAssembly {
public:
  TAssembly(std::shared_ptr<IPart> part, std::shared_ptr<IClock> clock, std::shared_ptr<IService> service) {
    Part = std::move(part);
    Clock = std::move(clock);
    Service = std::move(service);
  }
};
using TAssemblyFactory =
    std::function<std::shared_ptr<IAssembly>(const std::shared_ptr<IPart>&, const std::shared_ptr<IClock>&)>;

// Clock A is named "a" and is the default. Clock B is named "b" and is a singleton. The service is
// a singleton given the default clock, and the part is transient. The factory takes the part and
// the clock as arguments and resolves the service itself. Build must come last.
void RegisterAll(TContainer& c) {
  c.RegisterType<IClock, TClockA>().Implements(L"a").AsDefault();
  c.RegisterType<IClock, TClockB>().Implements(L"b").AsSingleton();
  c.RegisterType<IService, TService, IClock>().AsSingleton();
  c.RegisterType<IPart, TPart>();
  c.RegisterType<IAssembly, TAssembly, IPart, IClock, IService>();
  c.RegisterFactory<TAssemblyFactory, IAssembly, IPart, IClock>();
  c.Build();
}

}  // namespace

TEST(Container, TransientGivesANewObjectEachTime) {
  TContainer c;
  RegisterAll(c);
  EXPECT_NE(c.Resolve<IPart>(), c.Resolve<IPart>());
}

TEST(Container, SingletonGivesTheSameObject) {
  TContainer c;
  RegisterAll(c);
  EXPECT_EQ(c.Resolve<IService>(), c.Resolve<IService>());
  EXPECT_EQ(c.Resolve<IClock>(L"b"), c.Resolve<IClock>(L"b"));
}

TEST(Container, DefaultAndNamedRegistrations) {
  TContainer c;
  RegisterAll(c);
  EXPECT_EQ(c.Resolve<IClock>()->Name(), L"A");
  EXPECT_EQ(c.Resolve<IClock>(L"a")->Name(), L"A");
  EXPECT_EQ(c.Resolve<IClock>(L"b")->Name(), L"B");
  EXPECT_THROW(c.Resolve<IClock>(L"c"), EContainerError);
}

// Injection takes the default clock A, not the singleton B.
TEST(Container, ConstructorInjectionUsesTheDefault) {
  TContainer c;
  RegisterAll(c);
  EXPECT_EQ(c.Resolve<IService>()->Clock()->Name(), L"A");
}

// Each factory call builds a new assembly from the given part and clock. The service is still
// resolved from the container, so it is the shared singleton.
TEST(Container, FactoryArgumentsTakeThePlaceOfResolvedParameters) {
  TContainer c;
  RegisterAll(c);
  const auto factory = c.Resolve<TAssemblyFactory>();
  const auto part1 = std::make_shared<TPart>();
  const auto part2 = std::make_shared<TPart>();
  const auto clockB = c.Resolve<IClock>(L"b");
  const auto first = (*factory)(part1, clockB);
  const auto second = (*factory)(part2, c.Resolve<IClock>(L"a"));
  EXPECT_NE(first, second);
  EXPECT_EQ(first->Part, part1);
  EXPECT_EQ(first->Clock, clockB);
  EXPECT_EQ(second->Part, part2);
  EXPECT_EQ(second->Clock->Name(), L"A");
  EXPECT_EQ(first->Service, c.Resolve<IService>());
}

TEST(Container, NothingResolvesBeforeBuildAndNothingRegistersAfter) {
  TContainer c;
  c.RegisterType<IPart, TPart>();
  EXPECT_THROW(c.Resolve<IPart>(), EContainerError);
  c.Build();
  EXPECT_NO_THROW(c.Resolve<IPart>());
  EXPECT_THROW((c.RegisterType<IPart, TPart>()), EContainerError);
  // After Build, resolving a type that was never registered still throws.
  EXPECT_THROW(c.Resolve<IClock>(), EContainerError);
}

// A delegate runs on every resolve and is not cached: two resolves make two calls.
TEST(Container, DelegatesBuildTheObject) {
  TContainer c;
  int calls = 0;
  c.RegisterDelegate<IClock>([&calls] {
    ++calls;
    return std::make_shared<TClockB>();
  });
  c.Build();
  EXPECT_EQ(c.Resolve<IClock>()->Name(), L"B");
  c.Resolve<IClock>();
  EXPECT_EQ(calls, 2);
}

// The weak pointer expiring shows the container held the only strong reference to the singleton.
TEST(Container, ClearReleasesTheSingletons) {
  TContainer c;
  RegisterAll(c);
  std::weak_ptr<IService> service = c.Resolve<IService>();
  EXPECT_FALSE(service.expired());
  c.Clear();
  EXPECT_TRUE(service.expired());
}

// Handlers run before Post returns, in the order they were registered. The owner pointer
// identifies a subscriber, so unregistering owner2 drops only its handler. A handler for another
// event type never runs.
TEST(EventBus, PostCallsEveryHandlerOfTheTypeBeforeReturning) {
  TEventBus bus;
  std::vector<int> seen;
  int owner1 = 0, owner2 = 0;
  bus.RegisterSubscriberForEvents<IDisplayBalloonEvent>(
      &owner1, [&](const std::shared_ptr<IDisplayBalloonEvent>& e) { seen.push_back(e->GetMessageIndex()); });
  bus.RegisterSubscriberForEvents<IDisplayBalloonEvent>(
      &owner2, [&](const std::shared_ptr<IDisplayBalloonEvent>& e) { seen.push_back(10 + e->GetMessageIndex()); });
  bus.RegisterSubscriberForEvents<IChangeIconEvent>(&owner1, [&](const auto&) { seen.push_back(-1); });
  bus.Post<IDisplayBalloonEvent>(std::make_shared<TDisplayBalloonEvent>(1));
  EXPECT_EQ(seen, (std::vector<int>{1, 11}));
  bus.UnregisterSubscriber(&owner2);
  bus.Post<IDisplayBalloonEvent>(std::make_shared<TDisplayBalloonEvent>(0));
  EXPECT_EQ(seen, (std::vector<int>{1, 11, 0}));
}

// Posting an event type nobody subscribed to neither throws nor calls anything.
TEST(EventBus, PostingWithoutSubscribersDoesNothing) {
  TEventBus bus;
  EXPECT_NO_THROW(bus.Post<ICancelExecutionEvent>(std::make_shared<TCancelExecutionEvent>()));
}
