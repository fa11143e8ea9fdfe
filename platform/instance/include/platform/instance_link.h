// The link between a running copy of a program and a second start: a local
// socket in the user's runtime folder ($XDG_RUNTIME_DIR, or a folder of the
// user's own under /tmp), readable and writable by the user only. The second
// start connects and sends its command line; the running copy checks that
// the peer is the same user, reads at most kMaxCommandLine bytes, asks the
// program's own check whether the line asks only what a second start may
// ask, answers '1' (taken) or '0' (refused), and posts the text to a window
// of its user-interface thread. The listener is a thread of its own that
// never waits for the user-interface thread.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/types.h"

class PfInstanceLink {
 public:
  enum { kMaxCommandLine = 64 * 1024 };
  // Whether the peer of a connected socket may hand over its command line
  // (by default: it runs as the same user as this process).
  typedef bool (*PeerCheck)(int socket);
  // Whether the running copy takes a handed-over line (its text, up to its
  // first zero byte); null takes every line.
  typedef bool (*LineCheck)(const std::string& line);
  // Installs a check (null: the default); returns the previous one.
  static PeerCheck SetPeerCheck(PeerCheck check);
  static bool SamePeerUser(int socket);

  // The socket's path for the program title; empty when no safe folder exists.
  static std::string SocketPath(const char* title);

  // A second start: 1 when the running copy took the command line, 0 when no
  // copy answers, -1 when one answered but refused it (a peer of another
  // user, a line its check refuses, one longer than kMaxCommandLine).
  static int HandOver(const char* title, const std::string& commandLine);

  PfInstanceLink() = default;
  ~PfInstanceLink() { Stop(); }
  PfInstanceLink(const PfInstanceLink&) = delete;
  PfInstanceLink& operator=(const PfInstanceLink&) = delete;

  // Listens for second starts; each accepted command line is posted to the
  // window as message (0, heap std::string*), which the receiver deletes.
  // Without a window yet (null) the lines accepted are kept until SetTarget
  // gives one. FALSE when the socket could not be made (another copy
  // listens, no folder).
  BOOL Listen(const char* title, HWND target, UINT message, LineCheck check = nullptr);
  // The window that receives the command lines from now on; the lines kept
  // meanwhile are posted to it, in the order they came.
  void SetTarget(HWND target);
  // Ends the listener thread (waiting until it has ended) and removes the socket.
  void Stop();
  BOOL IsListening() const { return m_thread.joinable(); }
  // Connections refused by the peer check so far.
  int GetRefusedCount() const { return m_refused.load(); }

 private:
  void Run();
  void Serve(int connection);

  std::thread m_thread;
  int m_listen = -1;
  int m_wake[2] = {-1, -1};
  std::string m_path;
  std::mutex m_mutex;  // guards the target and the lines kept
  HWND m_hTarget = nullptr;
  std::vector<std::string> m_pending;
  UINT m_nMessage = 0;
  LineCheck m_lineCheck = nullptr;
  std::atomic<int> m_refused{0};
};
