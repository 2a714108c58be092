#include "cli/folder_watch.h"

#include <sys/inotify.h>
#include <sys/vfs.h>

#include <array>
#include <cstdint>

namespace ombrel::cli {
namespace {

// The calls come this long after the last change of a burst.
constexpr int kQuietMs = 200;

constexpr uint32_t kChanges = IN_CREATE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM |
                              IN_MOVED_TO | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;

// The file system magic numbers of <linux/magic.h> and the kernel's
// network file systems that header leaves out.
constexpr std::array<uint32_t, 9> kNetworkFileSystems = {
    0x6969,      // NFS
    0x517B,      // SMB
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2
    0x65735546,  // FUSE
    0x01021997,  // 9P
    0x00C36400,  // Ceph
    0x5346414F,  // AFS
    0x73757245,  // Coda
};

}  // namespace

bool IsNetworkFolder(const std::filesystem::path& folder) {
  struct statfs fileSystem {};
  if (::statfs(folder.c_str(), &fileSystem) != 0) return false;
  const auto type = static_cast<uint32_t>(fileSystem.f_type);
  for (const uint32_t network : kNetworkFileSystems) {
    if (type == network) return true;
  }
  return false;
}

FolderWatch::FolderWatch(std::function<void()> onChange) : onChange_(std::move(onChange)) {
  quiet_.setSingleShot(true);
  quiet_.setInterval(kQuietMs);
  QObject::connect(&quiet_, &QTimer::timeout, [this] { onChange_(); });
}

FolderWatch::~FolderWatch() = default;

bool FolderWatch::Watch(const std::vector<std::filesystem::path>& folders) {
  if (folders.empty()) return inotify_.Get() >= 0;
  if (inotify_.Get() < 0) {
    inotify_ = UniqueFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (inotify_.Get() < 0) return false;
    notifier_ = std::make_unique<QSocketNotifier>(inotify_.Get(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { ReadEvents(); });
  }
  bool watchingFirst = true;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    // A folder watched already gives its watch again.
    const int watch = ::inotify_add_watch(inotify_.Get(), folders[i].c_str(), kChanges);
    if (i == 0 && watch < 0) watchingFirst = false;
  }
  return watchingFirst;
}

void FolderWatch::ReadEvents() {
  // What changed does not matter: the caller looks at the folder again. An
  // overflow of the queue is a change too.
  alignas(inotify_event) std::array<char, 16384> events{};
  while (::read(inotify_.Get(), events.data(), events.size()) > 0) {
  }
  quiet_.start();
}

}  // namespace ombrel::cli
