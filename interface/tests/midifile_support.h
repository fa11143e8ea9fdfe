// Helpers of the MIDI-file tests: files made byte by byte, a sink that
// writes down what the reader decodes, and the independent tools.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "interface/midifile/MCMidiFile.h"

namespace miditest {

typedef std::vector<unsigned char> Bytes;

// The cast keeps the low eight bits of each value, so callers can mix character literals, sizes
// and 0xFF in one list.
inline void Append(Bytes& out, std::initializer_list<int> bytes) {
  for (int b : bytes) out.push_back((unsigned char)b);
}
inline void Big32(Bytes& out, unsigned v) {
  Append(out, {(int)(v >> 24) & 0xFF, (int)(v >> 16) & 0xFF, (int)(v >> 8) & 0xFF, (int)v & 0xFF});
}
// Numbers go out high byte first: 3000 tracks is 0x0BB8, written 0B B8. Nothing is checked, so a
// test can also build a header that must be refused, such as division 0.
inline Bytes Header(int format, int tracks, int division) {
  Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
  Append(out, {0, format, tracks >> 8, tracks & 0xFF, division >> 8, division & 0xFF});
  return out;
}
// No end-of-track event is added; a caller that wants one puts it in events.
inline void Track(Bytes& out, const Bytes& events) {
  Append(out, {'M', 'T', 'r', 'k'});
  Big32(out, (unsigned)events.size());
  out.insert(out.end(), events.begin(), events.end());
}
inline Bytes File(int format, int division, const std::vector<Bytes>& tracks) {
  Bytes out = Header(format, (int)tracks.size(), division);
  for (const Bytes& t : tracks) Track(out, t);
  return out;
}

// Every call as one line of text.
struct Recorder : MCMidiSink {
  std::vector<std::string> lines;
  // The track is bits 4 to 14 of the word's value. The time counts quarter notes: tick 240 at 480
  // a quarter prints as 0.500. rest is joined outside the fixed buffer, so a long text is not cut,
  // and the space before it stays even when rest is empty.
  void Put(const char* kind, MCTime& time, MCVoiceTrack word, const std::string& rest) {
    char text[96];
    snprintf(text, sizeof(text), "%s %.3f %u ", kind, (double)time.GetSeconds(),
             (unsigned)((word.GetValue() >> 4) & 0x7FF));
    lines.push_back(text + rest);
  }
  static std::string Hex(unsigned v) {
    char t[16];
    snprintf(t, sizeof(t), "%06X", v);
    return t;
  }
  void AddMidiEvent(MCTime& time, MCVoiceTrack word, FCMidi& message) override {
    if (message.IsSysExMsg()) {
      auto& sysex = static_cast<FCMidiSysEx&>(message);
      std::string bytes;
      // Hex pads to six digits, so 0xF0 gives "0000F0" and the last two are kept.
      for (unsigned i = 0; i < sysex.GetSysExBufLength(); ++i) bytes += Hex(sysex.GetSysExBuf()[i]).substr(4);
      Put("sysex", time, word, bytes);
    } else {
      Put("midi", time, word, Hex(message.GetValue()));
    }
  }
  void AddSequenceNumber(MCTime& time, MCVoiceTrack word, int number) override {
    Put("seq", time, word, std::to_string(number));
  }
  void AddTextEvent(MCTime& time, MCVoiceTrack word, const BYTE* text, int length, int type) override {
    Put("text", time, word, std::to_string(type) + " " + std::string((const char*)text, (size_t)length));
  }
  void AddLyricEvent(MCTime& time, MCVoiceTrack word, const BYTE* text, int length) override {
    Put("lyric", time, word, std::string((const char*)text, (size_t)length));
  }
  void AddTempoEvent(MCTime& time, MCVoiceTrack word, float tempo, float) override {
    char t[32];
    snprintf(t, sizeof(t), "%.3f", (double)tempo);
    Put("tempo", time, word, t);
  }
  void AddMeterEvent(MCTime& time, MCVoiceTrack word, unsigned n, unsigned d) override {
    Put("meter", time, word, std::to_string(n) + "/" + std::to_string(d));
  }
  void AddKeySignature(MCTime& time, MCVoiceTrack word, BYTE sharps, BYTE flats, BYTE mode) override {
    Put("key", time, word, std::to_string(sharps) + " " + std::to_string(flats) + " " + std::to_string(mode));
  }
  void CapMeasures(MCTime& time) override { Put("end", time, MCVoiceTrack(0, 0), ""); }
};

// Decodes the bytes; the error code.
inline int Decode(const Bytes& bytes, Recorder* sink, MCMidiRead** keep = nullptr) {
  CMemFile file(const_cast<BYTE*>(bytes.data()), (UINT)bytes.size());
  MCMidiRead reader(&file, sink);
  const int error = reader.ReadFile();
  (void)keep;
  return error;
}

// The exit status is dropped: a command that cannot start and one that prints nothing both give an
// empty string, so callers must check for that.
inline std::string Run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

inline bool HaveMido() {
  static const bool have = system("/usr/bin/python3 -c 'import mido' >/dev/null 2>&1") == 0;
  return have;
}

// One python3 process that runs a script's commands for the whole test run
// (the script's "serve" mode: a request is a line of tab-parted words, an
// answer "STATUS LENGTH" on a line and then the command's output). Starting
// python and mido takes longer than most commands.
class ScriptServer {
 public:
  explicit ScriptServer(std::string script) : script_(std::move(script)) {}
  ~ScriptServer() { Stop(); }
  // A copy would close the same descriptor and wait for the same process a second time.
  ScriptServer(const ScriptServer&) = delete;
  ScriptServer& operator=(const ScriptServer&) = delete;

  // What the command printed; false when it failed or the process is gone.
  bool Ask(const std::vector<std::string>& words, std::string& out) {
    out.clear();
    // The process starts with the first request, and again with the next one after a failure,
    // because Stop puts fd_ back to -1.
    if (fd_ < 0 && !Start()) return false;
    std::string request;
    for (const std::string& w : words) request += (request.empty() ? "" : "\t") + w;
    request += "\n";
    if (!SendAll(request)) return Fail();
    std::string head;
    char c;
    while (true) {
      // Read byte by byte so that nothing after the newline, where the output begins, is taken
      // with the status line.
      if (recv(fd_, &c, 1, 0) != 1) return Fail();
      if (c == '\n') break;
      head += c;
    }
    int status = -1;
    size_t length = 0;
    if (sscanf(head.c_str(), "%d %zu", &status, &length) != 2) return Fail();
    out.resize(length);
    for (size_t got = 0; got < length;) {
      const ssize_t n = recv(fd_, &out[got], length - got, 0);
      if (n <= 0) return Fail();
      got += (size_t)n;
    }
    // A command that failed has still had its whole output read, so the process stays usable for
    // the next request.
    return status == 0;
  }

 private:
  bool Start() {
    int ends[2];
    // Close-on-exec keeps both ends out of other programs the tests start; a stray copy of our end
    // would hide its closing from the server.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    // Only async-signal-safe calls between fork and exec.
    const char* argv[] = {"/usr/bin/python3", script_.c_str(), "serve", nullptr};
    pid_ = fork();
    if (pid_ == 0) {
      // The copies made by dup2 do not carry the close-on-exec flag, so they survive execv as
      // standard input and output.
      dup2(ends[1], 0);
      dup2(ends[1], 1);
      execv(argv[0], const_cast<char* const*>(argv));
      // _exit skips the exit handlers and buffered output inherited from the test process.
      _exit(127);
    }
    // With this end left open here, recv would not report the end of the stream when the child
    // dies.
    close(ends[1]);
    if (pid_ < 0) {
      close(ends[0]);
      return false;
    }
    fd_ = ends[0];
    return true;
  }
  bool SendAll(const std::string& text) {
    for (size_t sent = 0; sent < text.size();) {
      // MSG_NOSIGNAL turns a write to a dead process into an error return instead of a SIGPIPE
      // that ends the test run.
      const ssize_t n = send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += (size_t)n;
    }
    return true;
  }
  bool Fail() {
    Stop();
    return false;
  }
  // Closing comes first: it gives the script the end of its input, and waiting before that could
  // block for good. The resets to -1 make a second call harmless, as when the destructor runs
  // after Fail.
  void Stop() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  std::string script_;
  int fd_ = -1;
  pid_t pid_ = -1;
};

// midifile_fixtures.py's commands, answered by one process for the run.
inline bool Fixtures(const std::vector<std::string>& words, std::string& out) {
  static ScriptServer server(std::string(SUITE_SOURCE_DIR) + "/interface/tests/midifile_fixtures.py");
  return server.Ask(words, out);
}
inline bool HaveMidicsv() {
  return system("command -v midicsv >/dev/null 2>&1 && command -v csvmidi >/dev/null 2>&1") == 0;
}

}  // namespace miditest
