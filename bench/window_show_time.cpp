// Starts a command on the X display and prints the milliseconds from just
// before the start until a top-level window of its process whose title
// contains a text is viewable; then closes that window as a window manager
// does (so that the program ends in order) and waits for the process.
// --dismiss TITLE closes every box of exactly that title as soon as it shows,
// as a user who answers it at once (the program's "No plugins were found!").
// Boxes and dialogs (windows transient for another, or of the dialog type)
// never count as the main window, whatever their title: a program's boxes
// carry its name too.
// Prints -1 and ends with 1 when no such window showed within 30 seconds.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
extern char** environ;
static pid_t g_pid;
static Atom g_pidAtom, g_nameAtom, g_utf8, g_typeAtom, g_dialogAtom;
static Window g_found = 0;
static const char* g_dismiss = nullptr;  // boxes of this exact title are closed at once
static Window g_dismissed[64];
static int g_dismissedCount = 0;
static void Close(Display* d, Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &e);
  XFlush(d);
}
// A box or dialog: transient for another window, or of the dialog type.
static bool IsBox(Display* d, Window w) {
  Window owner = 0;
  if (XGetTransientForHint(d, w, &owner) && owner) return true;
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  bool dialog = false;
  if (XGetWindowProperty(d, w, g_typeAtom, 0, 8, False, XA_ATOM, &type, &format, &n, &after, &data) == Success &&
      data) {
    for (unsigned long i = 0; i < n; ++i)
      if (((Atom*)data)[i] == g_dialogAtom) dialog = true;
    XFree(data);
  }
  return dialog;
}
static bool Matches(Display* d, Window w, const char* text) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return false;
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  bool pidOk = false;
  if (XGetWindowProperty(d, w, g_pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) == Success &&
      data) {
    if (n == 1) pidOk = (pid_t) * (unsigned long*)data == g_pid;
    XFree(data);
  }
  if (!pidOk) return false;
  std::string name;
  data = nullptr;
  if (XGetWindowProperty(d, w, g_nameAtom, 0, 1024, False, g_utf8, &type, &format, &n, &after, &data) == Success &&
      data) {
    name.assign((char*)data, n);
    XFree(data);
  }
  const bool box = IsBox(d, w);
  if (g_dismiss && box && name == g_dismiss) {
    for (int i = 0; i < g_dismissedCount; ++i)
      if (g_dismissed[i] == w) return false;
    if (g_dismissedCount < 64) g_dismissed[g_dismissedCount++] = w;
    Close(d, w);
    return false;
  }
  if (box || name.find(text) == std::string::npos) return false;
  g_found = w;
  return true;
}
static bool Search(Display* d, Window w, const char* text, int depth) {
  if (depth > 0 && Matches(d, w, text)) return true;
  if (depth >= 4) return false;
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &n)) return false;
  bool found = false;
  for (unsigned i = 0; i < n && !found; ++i) found = Search(d, children[i], text, depth + 1);
  if (children) XFree(children);
  return found;
}
int main(int argc, char** argv) {
  if (argc >= 3 && !strcmp(argv[1], "--dismiss")) {
    g_dismiss = argv[2];
    argv += 2;
    argc -= 2;
  }
  if (argc < 3) {
    fprintf(stderr, "usage: showtime [--dismiss BOX-TITLE] TITLE-TEXT COMMAND...\n");
    return 2;
  }
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    fprintf(stderr, "no display\n");
    return 2;
  }
  g_pidAtom = XInternAtom(d, "_NET_WM_PID", False);
  g_nameAtom = XInternAtom(d, "_NET_WM_NAME", False);
  g_utf8 = XInternAtom(d, "UTF8_STRING", False);
  g_typeAtom = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
  g_dialogAtom = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  const auto start = std::chrono::steady_clock::now();
  if (posix_spawnp(&g_pid, argv[2], nullptr, nullptr, argv + 2, environ) != 0) {
    perror("spawn");
    return 2;
  }
  double ms = -1;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
    if (Search(d, DefaultRootWindow(d), argv[1], 0)) {
      ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      break;
    }
    int status;
    if (waitpid(g_pid, &status, WNOHANG) == g_pid) {
      g_pid = 0;
      break;
    }
    usleep(1000);
  }
  if (g_pid && g_found) {
    // Closed as a window manager closes it, so that the program ends in order.
    usleep(300000);
    Close(d, g_found);
    for (int i = 0; i < 500 && g_pid; ++i) {
      if (waitpid(g_pid, nullptr, WNOHANG) == g_pid)
        g_pid = 0;
      else
        usleep(10000);
    }
  }
  if (g_pid) {
    kill(g_pid, SIGKILL);
    waitpid(g_pid, nullptr, 0);
  }
  printf("%.0f\n", ms);
  return ms < 0 ? 1 : 0;
}
