#include "support/loopback_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace ombrel::testing {
namespace {

constexpr int kReadPollMilliseconds = 1;

// Closes a descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (descriptor_ >= 0) close(descriptor_);
  }
  int Get() const { return descriptor_; }

 private:
  int descriptor_;
};

// Waits until descriptor is ready for events or the wake-up pipe is written
// to; false when woken up or when the wait failed.
bool WaitFor(int descriptor, short events, int wakeUp) {
  pollfd watched[] = {{descriptor, events, 0}, {wakeUp, POLLIN, 0}};
  int ready = 0;
  do {
    ready = poll(watched, 2, -1);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return false;
  return (watched[1].revents & POLLIN) == 0;
}

void ResetWhenClosed(int connection) {
  const linger resetOnClose{.l_onoff = 1, .l_linger = 0};
  setsockopt(connection, SOL_SOCKET, SO_LINGER, &resetOnClose, sizeof resetOnClose);
}

// An IPv4 address as the system's table of TCP sockets writes it.
std::string TableAddress(const sockaddr_in& address) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X:%04X", address.sin_addr.s_addr, ntohs(address.sin_port));
  return text;
}

// Bytes the other end of connection has received but not read yet, from the
// system's table of TCP sockets; none when that end is not found.
std::optional<long> UnreadAtPeer(int connection) {
  sockaddr_in local{};
  sockaddr_in peer{};
  socklen_t localLength = sizeof local;
  socklen_t peerLength = sizeof peer;
  if (getsockname(connection, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
      getpeername(connection, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) {
    return std::nullopt;
  }
  // The other end's own address is our peer's; its remote one is ours.
  const std::string peerAddress = TableAddress(peer);
  const std::string localAddress = TableAddress(local);
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the column titles
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, ownAddress, remoteAddress, state, queues;
    fields >> slot >> ownAddress >> remoteAddress >> state >> queues;
    if (ownAddress != peerAddress || remoteAddress != localAddress) continue;
    const size_t colon = queues.find(':');  // "sent:received", in hexadecimal
    if (colon == std::string::npos) return std::nullopt;
    return std::stol(queues.substr(colon + 1), nullptr, 16);
  }
  return std::nullopt;
}

}  // namespace

LoopbackServer::LoopbackServer(std::string bytes, Ending ending) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0 || pipe2(wakeUp_, O_CLOEXEC) != 0) {
    CloseDescriptors();
    throw std::runtime_error("cannot make a loopback server");
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 1) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    CloseDescriptors();
    throw std::runtime_error("cannot listen on a loopback port");
  }
  port_ = ntohs(address.sin_port);
  server_ = std::thread([this, bytes = std::move(bytes), ending] { Serve(bytes, ending); });
}

LoopbackServer::~LoopbackServer() {
  stopping_ = true;
  const char wake = 0;
  [[maybe_unused]] const ssize_t written = write(wakeUp_[1], &wake, 1);
  if (server_.joinable()) server_.join();
  CloseDescriptors();
}

void LoopbackServer::CloseDescriptors() {
  for (int* descriptor : {&listener_, &wakeUp_[0], &wakeUp_[1]}) {
    if (*descriptor >= 0) close(std::exchange(*descriptor, -1));
  }
}

std::string LoopbackServer::Url() const { return "tcp://127.0.0.1:" + std::to_string(port_); }

void LoopbackServer::Serve(const std::string& bytes, Ending ending) {
  if (!WaitFor(listener_, POLLIN, wakeUp_[0])) return;
  const Descriptor connection(accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
  if (connection.Get() < 0) return;
  for (size_t sent = 0; sent < bytes.size();) {
    if (!WaitFor(connection.Get(), POLLOUT, wakeUp_[0])) return;
    const ssize_t count =
        send(connection.Get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return;
    if (count > 0) sent += static_cast<size_t>(count);
  }
  // A reset that arrives while the reader is still connecting fails the
  // connection itself, so the reset waits until every byte has been read:
  // then the reader's next read is the one that fails.
  if (ending == Ending::Reset && WaitUntilRead(connection.Get())) {
    ResetWhenClosed(connection.Get());
  }
}

// Whether the reader took every byte sent (false when the server is stopped
// first or the reader is gone).
bool LoopbackServer::WaitUntilRead(int connection) const {
  while (!stopping_) {
    int unacknowledged = 0;
    if (ioctl(connection, SIOCOUTQ, &unacknowledged) != 0) return false;
    const std::optional<long> unread = UnreadAtPeer(connection);
    if (!unread) return false;
    if (unacknowledged == 0 && *unread == 0) return true;
    pollfd wakeUp{wakeUp_[0], POLLIN, 0};
    poll(&wakeUp, 1, kReadPollMilliseconds);
  }
  return false;
}

}  // namespace ombrel::testing
