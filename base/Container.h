#pragma once
// A small dependency-injection container: registrations by service type, optionally named,
// transient or singleton, one default among several; constructor injection by listing the
// constructor's service parameters; delegates; factories whose arguments take the place of
// constructor parameters of the same type. Used on the main thread only.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "Quorvel.Exceptions.h"

class EContainerError : public Exception {
public:
  using Exception::Exception;
};

class TContainer;

// Values that a factory call hands to the constructor in place of resolved services.
using TOverrides = std::map<std::type_index, std::shared_ptr<void>>;

class TRegistration {
public:
  TRegistration& AsSingleton() {
    FSingleton = true;
    return *this;
  }
  TRegistration& AsDefault() {
    FDefault = true;
    return *this;
  }
  TRegistration& Implements(const std::wstring& name) {
    FName = name;
    return *this;
  }

private:
  friend class TContainer;
  std::function<std::shared_ptr<void>(TContainer&, const TOverrides&)> FCreate;
  std::wstring FName;
  bool FSingleton = false;
  bool FDefault = false;
  std::shared_ptr<void> FInstance;
};

class TContainer {
public:
  // TImpl is built with std::make_shared<TImpl>(Resolve<TParams>()...).
  template <class TService, class TImpl, class... TParams>
  TRegistration& RegisterType() {
    return Add(typeid(TService), [](TContainer& c, const TOverrides& overrides) -> std::shared_ptr<void> {
      std::shared_ptr<TService> object = std::make_shared<TImpl>(c.ResolveParameter<TParams>(overrides)...);
      return object;
    });
  }

  template <class TService>
  TRegistration& RegisterDelegate(std::function<std::shared_ptr<TService>()> makeObject) {
    return Add(typeid(TService),
               [makeObject](TContainer&, const TOverrides&) -> std::shared_ptr<void> { return makeObject(); });
  }

  // Registers a callable of type TFactory = std::function<std::shared_ptr<TService>(TArgs...)>
  // that builds the default TService anew for every call, its TArgs handed to the constructor.
  template <class TFactory, class TService, class... TArgs>
  TRegistration& RegisterFactory() {
    return Add(typeid(TFactory), [](TContainer& c, const TOverrides&) -> std::shared_ptr<void> {
      return std::make_shared<TFactory>([&c](const std::shared_ptr<TArgs>&... args) {
        TOverrides overrides{{std::type_index(typeid(TArgs)), std::static_pointer_cast<void>(args)}...};
        return c.ResolveWith<TService>(overrides);
      });
    });
  }

  void Build();

  template <class TService>
  std::shared_ptr<TService> Resolve() {
    return ResolveWith<TService>({});
  }

  template <class TService>
  std::shared_ptr<TService> Resolve(const std::wstring& name) {
    return std::static_pointer_cast<TService>(Instantiate(Find(typeid(TService), &name), {}));
  }

  // The singleton of the service's default registration if it has been built, else null; builds
  // nothing.
  template <class TService>
  std::shared_ptr<TService> Existing() {
    const auto found = FRegistrations.find(typeid(TService));
    if (!FBuilt || found == FRegistrations.end() || found->second.empty()) return nullptr;
    return std::static_pointer_cast<TService>(Find(typeid(TService), nullptr).FInstance);
  }

  // Drops every registration and the singletons it holds.
  void Clear();

private:
  template <class TService>
  std::shared_ptr<TService> ResolveWith(const TOverrides& overrides) {
    return std::static_pointer_cast<TService>(Instantiate(Find(typeid(TService), nullptr), overrides));
  }

  template <class T>
  std::shared_ptr<T> ResolveParameter(const TOverrides& overrides) {
    const auto found = overrides.find(typeid(T));
    if (found != overrides.end()) return std::static_pointer_cast<T>(found->second);
    return Resolve<T>();
  }

  TRegistration& Add(std::type_index service,
                     std::function<std::shared_ptr<void>(TContainer&, const TOverrides&)> create);
  TRegistration& Find(std::type_index service, const std::wstring* name);
  std::shared_ptr<void> Instantiate(TRegistration& registration, const TOverrides& overrides);

  std::map<std::type_index, std::vector<std::unique_ptr<TRegistration>>> FRegistrations;
  bool FBuilt = false;
};

TContainer& GlobalContainer();
