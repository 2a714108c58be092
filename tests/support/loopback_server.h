// A TCP server on a free loopback port that serves one connection: it sends
// its bytes, then ends the connection normally or with a reset, as a network
// source that breaks down midway does. It follows the reader's progress in
// the system's table of TCP sockets (/proc/net/tcp).
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace ombrel::testing {

class LoopbackServer {
 public:
  enum class Ending {
    Close,  // an orderly end: the reader sees the end of the stream
    Reset,  // a reset once the reader has read every byte: its next read fails
  };

  // Listens on 127.0.0.1 at a port the system picks and serves the first
  // connection on a thread of its own.
  LoopbackServer(std::string bytes, Ending ending);
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  // Stops waiting for a connection or for the reader, and joins the thread.
  ~LoopbackServer();

  int Port() const { return port_; }
  // "tcp://127.0.0.1:PORT"
  std::string Url() const;

 private:
  void Serve(const std::string& bytes, Ending ending);
  void CloseDescriptors();
  bool WaitUntilRead(int connection) const;

  int listener_ = -1;
  int wakeUp_[2] = {-1, -1};  // a pipe: a byte written frees the server thread
  int port_ = 0;
  std::atomic<bool> stopping_ = false;
  std::thread server_;
};

}  // namespace ombrel::testing
