#include "engine/hooks/frame_hook_modules.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#include "binding/media_libraries.h"

namespace ombrel {
namespace {

template <typename Function>
Function EntryPoint(void* library, const char* name) {
  return reinterpret_cast<Function>(dlsym(library, name));
}

// Every module file loaded in this process, by the name it was given
// (compared exactly, as the file system compares names). A module is never
// unloaded while the program runs: a task may still hold its entry points.
void* LoadedModule(const std::string& file) {
  static std::mutex mutex;
  static std::map<std::string, void*> loaded;
  std::string failure;
  {
    std::lock_guard lock(mutex);
    if (const auto found = loaded.find(file); found != loaded.end()) return found->second;
    if (void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      loaded.emplace(file, library);
      return library;
    }
    const char* reason = dlerror();
    failure = reason != nullptr ? reason : file;
  }
  // Logged without the lock: a log line may wait for the main thread.
  lav::av_log(nullptr, AV_LOG_ERROR, "%s\n", failure.c_str());
  return nullptr;
}

}  // namespace

HookModuleList::~HookModuleList() { Release(); }

int HookModuleList::Add(const std::vector<std::string>& argv) {
  if (argv.empty()) return -2;
  const std::string& file = argv.front();
  void* library = LoadedModule(file);
  if (library == nullptr) return -1;
  const auto configure = EntryPoint<OmbrelHookConfigure>(library, "Configure");
  Module module;
  module.process = EntryPoint<OmbrelHookProcess>(library, "Process");
  module.release = EntryPoint<OmbrelHookRelease>(library, "Release");
  if (module.process == nullptr) {
    lav::av_log(nullptr, AV_LOG_ERROR, "Failed to find Process entrypoint in %s\n", file.c_str());
    return -2;
  }
  if (configure == nullptr && argv.size() > 1) {
    lav::av_log(nullptr, AV_LOG_ERROR, "Failed to find Configure entrypoint in %s\n", file.c_str());
    return -2;
  }
  if (configure != nullptr) {
    std::vector<std::string> arguments = argv;
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    if (configure(&module.context, static_cast<int>(arguments.size()), pointers.data()) != 0) {
      lav::av_log(nullptr, AV_LOG_ERROR, "Failed to Configure %s\n", file.c_str());
      return -22;
    }
  }
  modules_.push_back(module);
  return 0;
}

void HookModuleList::Process(OmbrelHookPicture* picture, int pixelFormat, int width, int height,
                             int64_t pts) {
  for (const Module& module : modules_) {
    module.process(module.context, picture, pixelFormat, width, height, pts);
  }
}

void HookModuleList::Release() {
  for (const Module& module : modules_) {
    if (module.release != nullptr) module.release(module.context);
  }
  modules_.clear();
}

}  // namespace ombrel
