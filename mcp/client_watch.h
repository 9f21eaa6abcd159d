// Ends the server once nobody reads its answers any more.
//
// An assistant that goes away while a long call runs closes its end of our
// standard output; the work in progress would then run on for minutes with
// nobody to answer. The watch notices the closed output and ends the process
// at once, except while a redacted copy is being written: that finishes
// first, so that the copy's temporary file is committed or removed, never
// left behind.
#ifndef NUVREL_MCP_CLIENT_WATCH_H_
#define NUVREL_MCP_CLIENT_WATCH_H_

#include <thread>

namespace nuvrel::mcp {

// Watches `fd`, the protocol output, from a thread of its own while it
// lives; when the reading end of `fd` is closed it ends the process with
// status 0. Destroying the watch stops it.
class ClientWatch {
 public:
  explicit ClientWatch(int fd);
  ~ClientWatch();
  ClientWatch(const ClientWatch&) = delete;
  ClientWatch& operator=(const ClientWatch&) = delete;

 private:
  int wake_[2] = {-1, -1};  // written to on destruction
  std::thread thread_;
};

// Held while a file is being written: a watch that sees the client go waits
// for it before it ends the process.
class FileWriteGuard {
 public:
  FileWriteGuard();
  ~FileWriteGuard();
  FileWriteGuard(const FileWriteGuard&) = delete;
  FileWriteGuard& operator=(const FileWriteGuard&) = delete;
};

}  // namespace nuvrel::mcp

#endif  // NUVREL_MCP_CLIENT_WATCH_H_
