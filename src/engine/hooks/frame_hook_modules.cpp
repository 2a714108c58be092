#include "engine/hooks/frame_hook_modules.h"

#include <dlfcn.h>

#include "binding/media_libraries.h"

namespace ombrel {
namespace {

template <typename Function>
Function EntryPoint(void* library, const char* name) {
  return reinterpret_cast<Function>(dlsym(library, name));
}

}  // namespace

HookModuleList::~HookModuleList() { Release(); }

int HookModuleList::Add(const std::vector<std::string>& argv) {
  if (argv.empty()) return -2;
  const std::string& file = argv.front();
  void*& library = loadedLibraries_[file];
  if (library == nullptr) {
    library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      loadedLibraries_.erase(file);
      const char* reason = dlerror();
      lav::av_log(nullptr, AV_LOG_ERROR, "%s\n", reason != nullptr ? reason : file.c_str());
      return -1;
    }
  }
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
  for (auto& [file, library] : loadedLibraries_) dlclose(library);
  loadedLibraries_.clear();
}

}  // namespace ombrel
