#include "binding/library_binding.h"

#include <dlfcn.h>

#include <array>
#include <cstring>
#include <ranges>
#include <system_error>

#include "binding/function_slots.h"
#include "binding/library_log.h"
#include "binding/open_file_limit.h"
#include "binding/text_format.h"

extern "C" {
#include <libavcodec/version.h>
#include <libavfilter/version.h>
#include <libavformat/version.h>
#include <libavutil/version.h>
#include <libswresample/version.h>
#include <libswscale/version.h>
}

namespace ombrel {
namespace {

struct BindingRecord {
  void* module = nullptr;
  bool useVersionSuffix = false;
  bool bound = false;
  std::string lastError;
  std::string loadedFrom;
};

// The order failures are reported in: the first failing library names the
// bind's error.
constexpr std::array<MediaLibrary, kMediaLibraryCount> kBindingOrder = {
    MediaLibrary::AVCodec, MediaLibrary::AVFilter,   MediaLibrary::AVFormat, MediaLibrary::AVUtil,
    MediaLibrary::SwScale, MediaLibrary::SwResample, MediaLibrary::Helper};

// The order the shared objects are loaded in: every library after the ones
// it needs. The dynamic loader matches a library's needed sonames against the
// libraries already loaded, so a folder's libraries use each other rather
// than pulling a second copy of their dependencies from the system.
constexpr std::array<MediaLibrary, kMediaLibraryCount - 1> kLoadingOrder = {
    MediaLibrary::AVUtil,  MediaLibrary::SwResample, MediaLibrary::SwScale,
    MediaLibrary::AVCodec, MediaLibrary::AVFormat,   MediaLibrary::AVFilter};

std::array<BindingRecord, kMediaLibraryCount> records;
bool allBound = false;
std::string bindError;

BindingRecord& RecordOf(MediaLibrary library) { return records[static_cast<int>(library)]; }

struct LibraryName {
  const char* base;
  int major;
};

LibraryName NameOf(MediaLibrary library) {
  switch (library) {
    case MediaLibrary::AVCodec: return {"libavcodec", LIBAVCODEC_VERSION_MAJOR};
    case MediaLibrary::AVFilter: return {"libavfilter", LIBAVFILTER_VERSION_MAJOR};
    case MediaLibrary::AVFormat: return {"libavformat", LIBAVFORMAT_VERSION_MAJOR};
    case MediaLibrary::AVUtil: return {"libavutil", LIBAVUTIL_VERSION_MAJOR};
    case MediaLibrary::SwScale: return {"libswscale", LIBSWSCALE_VERSION_MAJOR};
    case MediaLibrary::SwResample: return {"libswresample", LIBSWRESAMPLE_VERSION_MAJOR};
    case MediaLibrary::Helper: break;
  }
  return {"", 0};
}

std::string LastLoaderError() {
  const char* text = dlerror();
  return text != nullptr ? text : "unknown error";
}

void ClearTable(MediaLibrary library) {
  for (const FunctionSlot& slot : FunctionSlots(library)) {
    void* none = nullptr;
    std::memcpy(slot.pointer, &none, sizeof none);
  }
}

// Looks up every function of the library; on the first missing one returns
// its message, else an empty text.
std::string FillTable(MediaLibrary library, void* module, const std::string& fileName) {
  for (const FunctionSlot& slot : FunctionSlots(library)) {
    dlerror();
    void* address = dlsym(module, slot.name);
    if (address == nullptr) {
      return Format("Load function %s@%s error: %s", slot.name, fileName.c_str(),
                    LastLoaderError().c_str());
    }
    std::memcpy(slot.pointer, &address, sizeof address);
  }
  return {};
}

// Loads the library's shared object; on failure keeps the loader's message
// as the library's error.
void LoadModule(MediaLibrary library, const std::filesystem::path& folder, bool useVersionSuffix) {
  BindingRecord& record = RecordOf(library);
  record.useVersionSuffix = useVersionSuffix;
  const std::string fileName = LibraryFileName(library, useVersionSuffix);
  record.module = LoadLibraryWithPath(folder, fileName);
  if (record.module == nullptr) {
    record.lastError =
        Format("Load libraray %s error: %s", fileName.c_str(), LastLoaderError().c_str());
    return;
  }
  const std::filesystem::path inFolder = folder / fileName;
  std::error_code ignored;
  record.loadedFrom =
      !folder.empty() && std::filesystem::exists(inFolder, ignored) ? inFolder.string() : fileName;
}

// Fills the function table of a loaded library. False when the library did
// not load or lacks a function; its error then says why.
bool BindLibrary(MediaLibrary library) {
  BindingRecord& record = RecordOf(library);
  if (library == MediaLibrary::Helper) {
    record.bound = true;  // the C-runtime helpers live inside the program
    return true;
  }
  if (record.module == nullptr) return false;
  std::string failure =
      FillTable(library, record.module, LibraryFileName(library, record.useVersionSuffix));
  if (!failure.empty()) {
    record.lastError = std::move(failure);
    return false;
  }
  record.bound = true;
  return true;
}

void UnloadLibrary(MediaLibrary library) {
  BindingRecord& record = RecordOf(library);
  ClearTable(library);
  if (record.module != nullptr) dlclose(record.module);
  record.module = nullptr;
  record.bound = false;
  record.loadedFrom.clear();
}

}  // namespace

std::string LibraryFileName(MediaLibrary library, bool useVersionSuffix) {
  const LibraryName name = NameOf(library);
  if (library == MediaLibrary::Helper) return {};
  if (!useVersionSuffix) return std::string(name.base) + ".so";
  return std::string(name.base) + ".so." + std::to_string(name.major);
}

void* LoadLibraryWithPath(const std::filesystem::path& folder, const std::string& fileName) {
  // Only the library itself is looked for in the folder; the libraries it
  // needs are the ones loaded before it (see kLoadingOrder), else the
  // system's.
  if (!folder.empty()) {
    const std::filesystem::path candidate = folder / fileName;
    std::error_code ignored;
    if (std::filesystem::exists(candidate, ignored)) {
      return dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
  }
  return dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
}

bool BindMediaLibraries(const std::filesystem::path& folder, bool useVersionSuffix) {
  if (allBound) return true;
  bindError.clear();
  // Every library is loaded, even after a failure, so that the error reported
  // is the first in binding order rather than in loading order.
  for (MediaLibrary library : kLoadingOrder) LoadModule(library, folder, useVersionSuffix);
  bool outcome = true;
  for (MediaLibrary library : kBindingOrder) {
    if (!BindLibrary(library)) {
      bindError = RecordOf(library).lastError;
      outcome = false;
      break;
    }
  }
  allBound = outcome;
  if (allBound) {
    RefreshLibraryLogFilter();
    // Every front end binds before it opens a file; each queued task keeps
    // its input and output open.
    RaiseOpenFileLimit();
  } else {
    UnbindMediaLibraries();
  }
  return allBound;
}

void UnbindMediaLibraries() {
  allBound = false;
  // A library only after the ones that need it.
  for (MediaLibrary library : std::views::reverse(kLoadingOrder)) UnloadLibrary(library);
  RecordOf(MediaLibrary::Helper).bound = false;
}

bool MediaLibrariesBound() { return allBound; }
std::string MediaLibrariesError() { return bindError; }
bool IsLibraryBound(MediaLibrary library) { return RecordOf(library).bound; }
std::string LibraryLastError(MediaLibrary library) { return RecordOf(library).lastError; }
std::string LibraryLoadedFrom(MediaLibrary library) { return RecordOf(library).loadedFrom; }

std::filesystem::path ProgramFolder() {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::current_path() : executable.parent_path();
}

std::filesystem::path DefaultLibraryFolder() { return ProgramFolder() / "LibAV"; }

}  // namespace ombrel
