/*
 * Hands each line the media libraries log to every registered component, along with the task that
 * component finds for the logging thread. RouteLine works on a copy of the component list and
 * makes its calls without the registry's lock; a count of deliveries under way, kept for each
 * component, protects the components meanwhile. UnregisterComponent waits on the main thread until
 * its component's count is zero, so a component has to stay alive until that call returns.
 */
#include "component/library_log_routing.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "binding/library_log.h"
#include "component/custom_ffmpeg_vcl.h"
#include "component/main_thread_queue.h"
#include "component/thread_identity.h"

namespace ombrel {
namespace {

struct Registration {
  TCustomFFmpegVCL* component = nullptr;
  int deliveries = 0;  // lines on their way to it
};

struct Registry {
  std::mutex mutex;
  std::vector<Registration> components;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

Registration* Find(Registry& registry, const TCustomFFmpegVCL* component) {
  auto found = std::find_if(registry.components.begin(), registry.components.end(),
                            [&](const Registration& r) { return r.component == component; });
  return found == registry.components.end() ? nullptr : &*found;
}

// Counts a delivery to every registered component, so that none goes away
// while a line is on its way.
std::vector<TCustomFFmpegVCL*> BeginDeliveries(Registry& registry) {
  std::lock_guard lock(registry.mutex);
  std::vector<TCustomFFmpegVCL*> receivers;
  for (Registration& registration : registry.components) {
    ++registration.deliveries;
    receivers.push_back(registration.component);
  }
  return receivers;
}

void EndDeliveries(Registry& registry, const std::vector<TCustomFFmpegVCL*>& receivers) {
  {
    std::lock_guard lock(registry.mutex);
    // Find can't give null here: an entry counted by BeginDeliveries stays in the list until its
    // count is back to zero.
    for (TCustomFFmpegVCL* component : receivers) --Find(registry, component)->deliveries;
  }
  // Called after the lock is released, so that an UnregisterComponent that is waiting looks at the
  // count again without sitting out its timeout.
  WakeMainThread();
}

void RouteLine(int engineLevel, const std::string& line) {
  Registry& registry = TheRegistry();
  const std::vector<TCustomFFmpegVCL*> receivers = BeginDeliveries(registry);
  const uint32_t thread = CurrentThreadId();
  for (TCustomFFmpegVCL* component : receivers) {
    // No lock may be held here: the call can wait for the main thread, which may itself want the
    // registry's mutex in UnregisterComponent.
    component->DoLog(component->TaskOfThread(thread), engineLevel, line);
  }
  EndDeliveries(registry, receivers);
}

}  // namespace

void RegisterComponent(TCustomFFmpegVCL& component) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  registry.components.push_back({&component, 0});
}

void UnregisterComponent(TCustomFFmpegVCL& component) {
  Registry& registry = TheRegistry();
  // A line on its way may wait for the main thread: keep running its calls.
  WaitOnMainThread([&] {
    std::lock_guard lock(registry.mutex);
    Registration* registration = Find(registry, &component);
    if (registration == nullptr) return true;
    if (registration->deliveries > 0) return false;
    std::erase_if(registry.components,
                  [&](const Registration& r) { return r.component == &component; });
    return true;
  });
}

void InstallLibraryLogRouting() {
  static std::once_flag installed;
  std::call_once(installed, [] { InstallLibraryLogCallback(RouteLine); });
}

}  // namespace ombrel
