// What a media file name opens on this machine.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ombrel {

// The local file a media name opens ("clip.mp4", "/videos/a.mkv", or the same
// behind "file:"), or nothing for names the libraries read through another
// protocol ("http://...", "pipe:0").
std::optional<std::filesystem::path> LocalFilePath(const std::string& mediaName);

// Whether two media names open the same existing local file (the same device
// and inode, however the names are spelled).
bool OpenTheSameFile(const std::string& oneName, const std::string& otherName);

}  // namespace ombrel
