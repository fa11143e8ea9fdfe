// Linux CD-ROM back end of the audio CD calls.
#include "platform/cdaudio.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <climits>

#include <mutex>

namespace {

// Controls the drive at /dev/cdrom through ioctl calls and offers them as a table of functions.
// The drive must be opened first; until then the calls answer false, zero or not ready. Disc
// positions are read as minutes, seconds and frames, turned into plain frame counts, 75 to the
// second, for arithmetic, and turned back for the caller or the drive. The lock guards the shared
// descriptor, not the ioctl calls made with it.
std::mutex g_lock;
int g_fd = -1;

int Fd() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_fd;
}

bool LinuxOpen() {
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_fd >= 0) return true;
  // O_NONBLOCK lets the drive open without a disc, so that its tray and status can be asked.
  g_fd = ::open("/dev/cdrom", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  return g_fd >= 0;
}

void LinuxClose() {
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_fd >= 0) ::close(g_fd);
  g_fd = -1;
}

bool LinuxMediaPresent() {
  int fd = Fd();
  return fd >= 0 && ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT) == CDS_DISC_OK;
}

PfCdMode LinuxMode() {
  int fd = Fd();
  if (fd < 0) return PF_CD_NOT_READY;
  int status = ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT);
  if (status == CDS_TRAY_OPEN) return PF_CD_DOOR_OPEN;
  if (status != CDS_DISC_OK) return PF_CD_NOT_READY;
  cdrom_subchnl sub{};
  sub.cdsc_format = CDROM_MSF;
  // A paused disc, or a failed query, counts as stopped.
  if (ioctl(fd, CDROMSUBCHNL, &sub) == 0 && sub.cdsc_audiostatus == CDROM_AUDIO_PLAY) return PF_CD_PLAYING;
  return PF_CD_STOPPED;
}

bool Header(cdrom_tochdr* h) {
  int fd = Fd();
  return fd >= 0 && LinuxMediaPresent() && ioctl(fd, CDROMREADTOCHDR, h) == 0;
}

// Takes a track number or CDROM_LEADOUT. The format must be MSF because Frames reads that member
// of the address union.
bool Entry(int track, cdrom_tocentry* e) {
  int fd = Fd();
  e->cdte_track = (uint8_t)track;
  e->cdte_format = CDROM_MSF;
  return fd >= 0 && ioctl(fd, CDROMREADTOCENTRY, e) == 0;
}

int LinuxTrackCount() {
  cdrom_tochdr h{};
  if (!Header(&h) || h.cdth_trk1 < h.cdth_trk0) return 0;
  return h.cdth_trk1;
}

int Frames(const cdrom_tocentry& e) {
  // 2:03.10 gives (120 + 3) * 75 + 10 = 9235.
  return (e.cdte_addr.msf.minute * 60 + e.cdte_addr.msf.second) * 75 + e.cdte_addr.msf.frame;
}

uint32_t LinuxIdentity() {
  // A number from the start of every track and the disc's length.
  int n = LinuxTrackCount();
  uint32_t id = 0;
  for (int t = 1; t <= n; ++t) {
    cdrom_tocentry e{};
    // Order counts: starts of 150 and 9235 give 150 * 31 + 9235 = 13885. Overflow wraps, and
    // unreadable entries are skipped.
    if (Entry(t, &e)) id = id * 31 + (uint32_t)Frames(e);
  }
  cdrom_tocentry out{};
  if (Entry(CDROM_LEADOUT, &out)) id = id * 31 + (uint32_t)Frames(out);
  return id;
}

bool LinuxTrackLength(int track, PfCdMsf* length) {
  int n = LinuxTrackCount();
  if (track < 1 || track > n) return false;
  cdrom_tocentry a{}, b{};
  // A track ends where the next begins, the last one at the lead-out.
  if (!Entry(track, &a) || !Entry(track == n ? CDROM_LEADOUT : track + 1, &b)) return false;
  int f = Frames(b) - Frames(a);
  if (f < 0) return false;
  // From 150 to 9235 is 9085 frames, which gives 2:01.10.
  length->minutes = f / (75 * 60);
  length->seconds = f / 75 % 60;
  length->frames = f % 75;
  return true;
}

bool LinuxIsAudio(int track) {
  cdrom_tocentry e{};
  return Entry(track, &e) && !(e.cdte_ctrl & CDROM_DATA_TRACK);
}

bool LinuxPlay(int fromTrack, PfCdMsf from, int toTrack, PfCdMsf to) {
  cdrom_tocentry a{}, b{};
  if (!Entry(fromTrack, &a) || !Entry(toTrack, &b)) return false;
  // Offsets count from their track's start: 0:02.00 into a track at frame 150 is frame 300, sent
  // as 0:04.00.
  int start = Frames(a) + (from.minutes * 60 + from.seconds) * 75 + from.frames;
  int end = Frames(b) + (to.minutes * 60 + to.seconds) * 75 + to.frames;
  if (end <= start) return false;
  cdrom_msf m{};
  m.cdmsf_min0 = (uint8_t)(start / (75 * 60));
  m.cdmsf_sec0 = (uint8_t)(start / 75 % 60);
  m.cdmsf_frame0 = (uint8_t)(start % 75);
  m.cdmsf_min1 = (uint8_t)(end / (75 * 60));
  m.cdmsf_sec1 = (uint8_t)(end / 75 % 60);
  m.cdmsf_frame1 = (uint8_t)(end % 75);
  int fd = Fd();
  return fd >= 0 && ioctl(fd, CDROMPLAYMSF, &m) == 0;
}

bool LinuxStop() {
  int fd = Fd();
  return fd >= 0 && ioctl(fd, CDROMSTOP) == 0;
}

bool LinuxDoor(bool open) {
  int fd = Fd();
  return fd >= 0 && ioctl(fd, open ? CDROMEJECT : CDROMCLOSETRAY) == 0;
}

const PfCdBackend kLinux = {LinuxOpen,       LinuxClose,    LinuxMode,        LinuxMediaPresent,
                            LinuxTrackCount, LinuxIdentity, LinuxTrackLength, LinuxIsAudio,
                            LinuxPlay,       LinuxStop,     LinuxDoor};
const PfCdBackend* g_backend = &kLinux;

}  // namespace

const PfCdBackend& PfCdAudio() { return *g_backend; }

// Null brings back the Linux drive. The pointer is kept, so the table must outlive its use.
void PfCdSetBackend(const PfCdBackend* backend) { g_backend = backend ? backend : &kLinux; }
