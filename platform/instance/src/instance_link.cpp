#include "platform/instance_link.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/debug.h"
#include "platform/messages.h"
#include "platform/signal_stack.h"

namespace {

// Set from the interface thread, read by the listener.
std::atomic<PfInstanceLink::PeerCheck> g_peerCheck{nullptr};

// A folder that only this user can reach.
bool PrivateFolder(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  memcpy(addr.sun_path, path.c_str(), path.size());
  return true;
}

// Waits for the socket to become readable or writable, at most ms.
bool WaitFd(int fd, short events, int ms) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int r = poll(&p, 1, ms);
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

}  // namespace

PfInstanceLink::PeerCheck PfInstanceLink::SetPeerCheck(PeerCheck check) { return g_peerCheck.exchange(check); }

bool PfInstanceLink::SamePeerUser(int socket) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
  return cred.uid == geteuid();
}

std::string PfInstanceLink::SocketPath(const char* title) {
  std::string name;
  for (const char* p = title ? title : ""; *p; ++p) {
    const char c = *p;
    name.push_back((isalnum((unsigned char)c) || c == '-' || c == '_') ? c : '_');
  }
  if (name.empty()) name = "program";
  std::string folder;
  if (const char* runtime = getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/' && PrivateFolder(runtime)) {
    folder = runtime;
  } else {
    // The suite's own folder, shared by its programs.
    folder = "/tmp/corvale-" + std::to_string((unsigned long)geteuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
    if (!PrivateFolder(folder)) return std::string();
  }
  return folder + "/" + name + ".socket";
}

int PfInstanceLink::HandOver(const char* title, const std::string& commandLine) {
  // A line too long to be taken whole is not cut short: it is not sent.
  if (commandLine.size() > (size_t)kMaxCommandLine) return -1;
  sockaddr_un addr;
  if (!FillAddress(SocketPath(title), addr)) return 0;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  if (connect(fd, (sockaddr*)&addr, sizeof addr) != 0) {
    close(fd);
    return 0;
  }
  // The running copy answers one byte: '1' taken, '0' refused.
  const std::string& text = commandLine;
  size_t sent = 0;
  while (sent < text.size()) {
    if (!WaitFd(fd, POLLOUT, 5000)) break;
    const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += (size_t)n;
  }
  shutdown(fd, SHUT_WR);
  char answer = 0;
  ssize_t n = 0;
  if (WaitFd(fd, POLLIN, 5000)) n = recv(fd, &answer, 1, 0);
  close(fd);
  return (n == 1 && answer == '1') ? 1 : -1;
}

BOOL PfInstanceLink::Listen(const char* title, HWND target, UINT message, LineCheck check) {
  Stop();
  m_lineCheck = check;
  m_path = SocketPath(title);
  sockaddr_un addr;
  if (!FillAddress(m_path, addr)) return FALSE;
  m_listen = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (m_listen < 0) return FALSE;
  if (bind(m_listen, (sockaddr*)&addr, sizeof addr) != 0) {
    // A socket left by a copy that ended abnormally answers nobody: replace
    // it. One that answers belongs to a running copy.
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool alive = probe >= 0 && connect(probe, (sockaddr*)&addr, sizeof addr) == 0;
    CloseFd(probe);
    struct stat st;
    if (alive || lstat(m_path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || unlink(m_path.c_str()) != 0 ||
        bind(m_listen, (sockaddr*)&addr, sizeof addr) != 0) {
      CloseFd(m_listen);
      m_path.clear();
      return FALSE;
    }
  }
  chmod(m_path.c_str(), 0600);
  if (listen(m_listen, 8) != 0 || pipe2(m_wake, O_CLOEXEC) != 0) {
    CloseFd(m_listen);
    unlink(m_path.c_str());
    m_path.clear();
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hTarget = target;
    m_pending.clear();
  }
  m_nMessage = message;
  m_thread = std::thread(&PfInstanceLink::Run, this);
  pthread_setname_np(m_thread.native_handle(), "pf-instance");
  return TRUE;
}

void PfInstanceLink::SetTarget(HWND target) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_hTarget = target;
  if (!target) return;
  for (const std::string& line : m_pending) {
    auto* posted = new std::string(line);
    if (!::PostMessage(target, m_nMessage, 0, (LPARAM)posted)) {
      TRACE("PfInstanceLink::SetTarget -- a kept command line could not be posted\n");
      delete posted;
    }
  }
  m_pending.clear();
}

void PfInstanceLink::Stop() {
  if (m_thread.joinable()) {
    const char c = 'x';
    if (write(m_wake[1], &c, 1) < 0) TRACE("PfInstanceLink::Stop -- wake failed\n");
    m_thread.join();
  }
  CloseFd(m_wake[0]);
  CloseFd(m_wake[1]);
  CloseFd(m_listen);
  if (!m_path.empty()) unlink(m_path.c_str());
  m_path.clear();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_pending.clear();
  m_hTarget = nullptr;
}

void PfInstanceLink::Run() {
  // A fault on the listener is reported like one on any thread of the suite.
  PfSignalStack signalStack;
  for (;;) {
    pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    const int r = poll(fds, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int connection = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    Serve(connection);
    close(connection);
  }
}

void PfInstanceLink::Serve(int connection) {
  const PeerCheck installed = g_peerCheck.load();
  const PeerCheck check = installed ? installed : &PfInstanceLink::SamePeerUser;
  if (!check(connection)) {
    ++m_refused;
    TRACE("PfInstanceLink -- a peer of another user was refused\n");
    send(connection, "0", 1, MSG_NOSIGNAL);
    return;
  }
  // A peer that sends nothing, or too much, is answered with a refusal after
  // a short wait; the listener never hangs on it.
  std::string text;
  char buffer[4096];
  bool whole = false;
  while (text.size() <= (size_t)kMaxCommandLine) {
    if (!WaitFd(connection, POLLIN, 2000)) break;
    const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      whole = n == 0;
      break;
    }
    text.append(buffer, (size_t)n);
  }
  if (!whole || text.size() > (size_t)kMaxCommandLine) {
    send(connection, "0", 1, MSG_NOSIGNAL);
    return;
  }
  // The text ends at its first zero byte. A line the running copy would
  // refuse is refused here, so that the second start hears of it.
  text.resize(strnlen(text.c_str(), text.size()));
  if (m_lineCheck && !m_lineCheck(text)) {
    TRACE("PfInstanceLink -- a command line was refused\n");
    send(connection, "0", 1, MSG_NOSIGNAL);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_hTarget) {
      // Still starting up: carried out once the window exists.
      m_pending.push_back(text);
    } else {
      auto* posted = new std::string(text);
      if (!::PostMessage(m_hTarget, m_nMessage, 0, (LPARAM)posted)) {
        delete posted;
        send(connection, "0", 1, MSG_NOSIGNAL);
        return;
      }
    }
  }
  send(connection, "1", 1, MSG_NOSIGNAL);
}
