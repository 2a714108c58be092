// The frame-hook modules of one engine: loaded shared objects whose Process
// entry point sees every decoded picture.
#pragma once

#include <string>
#include <vector>

#include "engine/hooks/frame_hook_api.h"

namespace ombrel {

class HookModuleList {
 public:
  HookModuleList() = default;
  HookModuleList(const HookModuleList&) = delete;
  HookModuleList& operator=(const HookModuleList&) = delete;
  ~HookModuleList();

  // Loads argv[0] and configures it with argv. Returns 0 when added, -1 when
  // the file cannot be loaded, -2 for no arguments or a missing entry point,
  // -22 when Configure fails.
  int Add(const std::vector<std::string>& argv);
  void Process(OmbrelHookPicture* picture, int pixelFormat, int width, int height, int64_t pts);
  // Releases every module; their files stay loaded for the process.
  void Release();
  bool Empty() const { return modules_.empty(); }

 private:
  struct Module {
    void* context = nullptr;
    OmbrelHookProcess process = nullptr;
    OmbrelHookRelease release = nullptr;
  };
  std::vector<Module> modules_;
};

}  // namespace ombrel
