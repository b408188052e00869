/*
 * Keeps the registrations for each service type and resolves them. Add appends a registration
 * until Build is called, Find picks the registration a request means, and Instantiate runs its
 * creator, caching the result for a singleton. Resolving works only between Build and Clear.
 */
#include "Container.h"

#include "TextConv.h"

TContainer& GlobalContainer() {
  static TContainer container;
  return container;
}

TRegistration& TContainer::Add(std::type_index service,
                               std::function<std::shared_ptr<void>(TContainer&, const TOverrides&)> create) {
  if (FBuilt) throw EContainerError(L"The container is built; no further registrations are accepted");
  // Holding each registration through unique_ptr keeps the reference returned to the caller valid
  // when the vector grows.
  auto registration = std::make_unique<TRegistration>();
  registration->FCreate = std::move(create);
  auto& list = FRegistrations[service];
  list.push_back(std::move(registration));
  return *list.back();
}

void TContainer::Build() { FBuilt = true; }

void TContainer::Clear() {
  // A singleton's destructor may resolve again; it must find an empty container, not a half-destroyed one.
  auto registrations = std::move(FRegistrations);
  // A moved-from map is only in some valid state, so clearing it makes sure it is empty.
  FRegistrations.clear();
  FBuilt = false;
}

TRegistration& TContainer::Find(std::type_index service, const std::wstring* name) {
  const std::wstring typeName = Utf8ToWide(service.name());
  if (!FBuilt) throw EContainerError(L"The container is not built yet; cannot resolve " + typeName);
  const auto found = FRegistrations.find(service);
  if (found == FRegistrations.end() || found->second.empty()) throw EContainerError(L"No registration for " + typeName);
  auto& list = found->second;
  if (name) {
    for (auto& r : list)
      if (r->FName == *name) return *r;
    throw EContainerError(L"No registration named \"" + *name + L"\" for " + typeName);
  }
  for (auto& r : list)
    if (r->FDefault) return *r;
  // Without a default, the last registration of a type wins.
  return *list.back();
}

std::shared_ptr<void> TContainer::Instantiate(TRegistration& registration, const TOverrides& overrides) {
  if (!registration.FSingleton) return registration.FCreate(*this, overrides);
  // A singleton is built on its first resolve, so only the overrides of that call reach its
  // constructor.
  if (!registration.FInstance) registration.FInstance = registration.FCreate(*this, overrides);
  return registration.FInstance;
}
