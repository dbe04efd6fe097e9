// Registrations of tarvo-test-service.exe for the service cases: uniquely
// named per test, and stopped and deleted again when the test ends, whatever
// state the case left them in.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/Owners.h"

namespace contract {

// The quoted full path of tarvo-test-service.exe beside the running test binary.
inline std::wstring TestServiceBinary() {
  std::wstring self;
  // A failure leaves the name empty, and the path below names no binary.
  (void)platform::ResourcesPort().GetModuleFileNameW(platform::kNullHandle, self);
  return L"\"" + self.substr(0, self.find_last_of(L'\\') + 1) + L"tarvo-test-service.exe\"";
}

// Polls until `ready` answers true; the manager carries requests out after the calls return.
template <typename Ready>
bool WaitFor(Ready ready, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The service's current state, or 0 when it cannot be queried.
inline std::uint32_t CurrentState(platform::Handle service) {
  platform::ServiceStatus status;
  return platform::ServicesPort().QueryServiceStatus(service, status) ? status.currentState : 0;
}

// Waits until the service behind `service` reports `state`.
inline bool WaitForState(platform::Handle service, std::uint32_t state) {
  return WaitFor([&] { return CurrentState(service) == state; });
}

// The code OpenServiceW answers for `name` (0 when it opens).
inline std::uint32_t OpenCode(const std::wstring& name) {
  auto& scm = platform::ServicesPort();
  platform::ServiceHandle manager(scm.OpenSCManagerW(platform::kScManagerAllAccess));
  platform::ServiceHandle service(scm.OpenServiceW(manager.Get(), name, platform::kServiceQueryStatus));
  return service ? 0 : platform::SystemPort().GetLastError();
}

// Waits until the manager has removed the service.
inline bool WaitUntilGone(const std::wstring& name) {
  return WaitFor([&] { return OpenCode(name) == platform::err::kServiceDoesNotExist; });
}

class TestServices {
 public:
  TestServices() : manager_(platform::ServicesPort().OpenSCManagerW(platform::kScManagerAllAccess)) {}
  ~TestServices() {
    for (const auto& name : names_) Remove(name);
  }
  TestServices(const TestServices&) = delete;
  TestServices& operator=(const TestServices&) = delete;

  platform::Handle Manager() const { return manager_.Get(); }

  // Registers an own-process, demand-start service running tarvo-test-service.exe.
  platform::ServiceHandle Create(const std::wstring& name) {
    names_.push_back(name);
    return platform::ServiceHandle(platform::ServicesPort().CreateServiceW(
        manager_.Get(), name, name + L" (Tarvo test)", platform::kServiceAllAccess, platform::kServiceWin32OwnProcess,
        platform::kServiceDemandStart, TestServiceBinary()));
  }

  // Opens a registered service with every right.
  platform::ServiceHandle Open(const std::wstring& name) const {
    return platform::ServiceHandle(platform::ServicesPort().OpenServiceW(manager_.Get(), name, platform::kServiceAllAccess));
  }

 private:
  void Remove(const std::wstring& name) {
    auto& scm = platform::ServicesPort();
    platform::ServiceHandle service = Open(name);
    if (!service) return;
    platform::ServiceStatus status;
    if (scm.ControlService(service.Get(), platform::kServiceControlStop, status) ||
        CurrentState(service.Get()) != platform::kServiceStopped)
      WaitForState(service.Get(), platform::kServiceStopped);
    // Cleanup: the service may be gone already.
    (void)scm.DeleteService(service.Get());
    service.Reset();
    WaitUntilGone(name);
  }

  platform::ServiceHandle manager_;
  std::vector<std::wstring> names_;
};

}  // namespace contract
