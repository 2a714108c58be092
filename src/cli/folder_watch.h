// Telling the main thread when something changes in watched folders, through
// inotify. Where inotify cannot tell (a network file system, whose changes
// made on other machines bring no event) or cannot be had, the watch is not
// started and the caller looks at the folder every few seconds instead.
#pragma once

#include <QSocketNotifier>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "media/unique_fd.h"

namespace ombrel::cli {

// Whether the folder lies on a file system whose changes inotify may not
// see: NFS, SMB/CIFS, FUSE (sshfs and the like), 9P, Ceph, AFS, Coda.
bool IsNetworkFolder(const std::filesystem::path& folder);

class FolderWatch {
 public:
  // onChange runs on the main thread, once for a burst of changes.
  explicit FolderWatch(std::function<void()> onChange);
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;
  ~FolderWatch();

  // Watches the folders (the watched one first, then those below it);
  // false when inotify cannot watch the first. Folders already watched are
  // passed over.
  bool Watch(const std::vector<std::filesystem::path>& folders);

 private:
  void ReadEvents();

  std::function<void()> onChange_;
  UniqueFd inotify_;
  std::unique_ptr<QSocketNotifier> notifier_;
  // Changes come in bursts while a file is written: one call for each.
  QTimer quiet_;
};

}  // namespace ombrel::cli
