// Finding, loading and binding the media libraries at run time.
#pragma once

#include <filesystem>
#include <string>

namespace ombrel {

// The bound libraries, in binding order (the order failures are reported in;
// the shared objects are loaded in dependency order). The helper library of
// C-runtime functions is provided inside the program, so binding it cannot
// fail.
enum class MediaLibrary { AVCodec, AVFilter, AVFormat, AVUtil, SwScale, SwResample, Helper };
inline constexpr int kMediaLibraryCount = 7;

// File name of a library: with the version suffix the soname of the headers'
// major version ("libavcodec.so.59"), without it the unversioned name.
std::string LibraryFileName(MediaLibrary library, bool useVersionSuffix);

// Loads fileName from folder when the folder holds it, else by the system's
// normal search. Returns the handle or nullptr (dlerror() tells why).
void* LoadLibraryWithPath(const std::filesystem::path& folder, const std::string& fileName);

// Loads every library in dependency order (avutil, swresample, swscale,
// avcodec, avformat, avfilter), so that the libraries of one folder use each
// other, then fills the function tables in binding order. The first library
// in binding order that failed to load or lacks a function names the error,
// and everything is unloaded again. Returns at once when already bound. The
// first successful bind also raises the limit of open files.
bool BindMediaLibraries(const std::filesystem::path& folder, bool useVersionSuffix);
void UnbindMediaLibraries();
bool MediaLibrariesBound();
std::string MediaLibrariesError();

// Per-library state, for users that need one library only.
bool IsLibraryBound(MediaLibrary library);
std::string LibraryLastError(MediaLibrary library);
// Path of the file a bound library was loaded from (as given to the loader).
std::string LibraryLoadedFrom(MediaLibrary library);

// The program's folder and its "LibAV" sub-folder.
std::filesystem::path ProgramFolder();
std::filesystem::path DefaultLibraryFolder();

}  // namespace ombrel
