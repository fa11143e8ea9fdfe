// The link of a running copy and a second start: lines handed over and
// posted in order, the program's line check, peers of another user, lines
// too long, a socket left behind by a copy that ended abnormally.
#include "platform/instance_link.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/messages.h"

namespace {

const char kTitle[] = "Instance Link Test";
const UINT kHandOver = WM_APP + 7;

HWND MakeTarget() {
  static const char* cls = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "PfInstanceTarget";
    RegisterClass(&wc);
    return "PfInstanceTarget";
  }();
  return CreateWindow(cls, "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

// The lines posted to the window so far (the posted strings deleted).
std::vector<std::string> Received(HWND target) {
  std::vector<std::string> lines;
  MSG msg;
  while (PeekMessage(&msg, target, kHandOver, kHandOver, PM_REMOVE)) {
    auto* text = (std::string*)msg.lParam;
    lines.push_back(*text);
    delete text;
  }
  return lines;
}

struct PeerGuard {
  PfInstanceLink::PeerCheck previous;
  explicit PeerGuard(PfInstanceLink::PeerCheck check) : previous(PfInstanceLink::SetPeerCheck(check)) {}
  ~PeerGuard() { PfInstanceLink::SetPeerCheck(previous); }
};

}  // namespace

TEST(InstanceLink, LinesOfSecondStartsArePostedInOrderAndKeptUntilThereIsATarget) {
  EXPECT_EQ(PfInstanceLink::HandOver(kTitle, "a.wav"), 0) << "nobody listens yet";
  PfInstanceLink link;
  ASSERT_TRUE(link.Listen(kTitle, nullptr, kHandOver));
  EXPECT_EQ(PfInstanceLink::HandOver(kTitle, "first.wav"), 1);
  EXPECT_EQ(PfInstanceLink::HandOver(kTitle, "second.wav"), 1);
  HWND target = MakeTarget();
  link.SetTarget(target);
  EXPECT_EQ(PfInstanceLink::HandOver(kTitle, std::string("third.wav\0ignored", 17)), 1);
  EXPECT_EQ(Received(target), (std::vector<std::string>{"first.wav", "second.wav", "third.wav"}));

  struct stat st;
  ASSERT_EQ(stat(PfInstanceLink::SocketPath(kTitle).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u) << "the socket is the user's only";
  PfInstanceLink other;
  EXPECT_FALSE(other.Listen(kTitle, target, kHandOver)) << "one copy listens";
  link.Stop();
  EXPECT_NE(stat(PfInstanceLink::SocketPath(kTitle).c_str(), &st), 0) << "the socket goes with the listener";
  // The second copy's probe of the socket came over as an empty line (a copy
  // started without files): taken here, so that nothing is left queued.
  Received(target);
  DestroyWindow(target);
}

TEST(InstanceLink, RefusesPeersOfAnotherUserLinesTheProgramRefusesAndOverlongLines) {
  HWND target = MakeTarget();
  PfInstanceLink link;
  ASSERT_TRUE(link.Listen(kTitle, target, kHandOver, [](const std::string& line) { return line.rfind("/X", 0) != 0; }));
  EXPECT_EQ(PfInstanceLink::HandOver(kTitle, "/X run me"), -1);
  EXPECT_EQ(PfInstanceLink::HandOver(kTitle, std::string(PfInstanceLink::kMaxCommandLine + 1, 'x')), -1);
  {
    PeerGuard guard([](int) { return false; });
    EXPECT_EQ(PfInstanceLink::HandOver(kTitle, "a.wav"), -1);
  }
  EXPECT_EQ(link.GetRefusedCount(), 1);
  EXPECT_TRUE(Received(target).empty());
  EXPECT_EQ(PfInstanceLink::HandOver(kTitle, std::string(PfInstanceLink::kMaxCommandLine, 'y')), 1);
  EXPECT_EQ(Received(target).size(), 1u);
  link.Stop();
  DestroyWindow(target);
}

TEST(InstanceLink, ASocketLeftBehindIsReplacedAndAnIdlePeerDoesNotHoldTheListener) {
  const std::string path = PfInstanceLink::SocketPath(kTitle);
  ASSERT_FALSE(path.empty());
  {
    // A bound socket that nobody listens on: what a crashed copy leaves.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(bind(fd, (sockaddr*)&addr, sizeof addr), 0);
    close(fd);
  }
  HWND target = MakeTarget();
  PfInstanceLink link;
  ASSERT_TRUE(link.Listen(kTitle, target, kHandOver));
  // A peer that connects and sends nothing is answered after a short wait.
  int idle = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(connect(idle, (sockaddr*)&addr, sizeof addr), 0);
  EXPECT_EQ(PfInstanceLink::HandOver(kTitle, "b.wav"), 1);
  close(idle);
  EXPECT_EQ(Received(target), (std::vector<std::string>{"b.wav"}));
  link.Stop();
  DestroyWindow(target);
}
