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

// The name under which the libraries open exactly the local file a front end
// was given: the name itself when they would anyway, else the same path
// behind "./", so that a file named "pipe:1.mp4" or "file:y.mp4" is that
// file and not a protocol. Local files win: only a name that names no
// existing file goes to the libraries as it is ("pipe:0", "http://...").
std::string LocalInputName(const std::string& name);

// The same for an output, which may not exist yet: a name whose folder part
// names an existing folder ("out/pipe:1.mp4", "file:dir/a.mp4") is a new file
// there. A bare name that exists nowhere ("pipe:1") stays as it is.
std::string LocalOutputName(const std::string& name);

}  // namespace ombrel
