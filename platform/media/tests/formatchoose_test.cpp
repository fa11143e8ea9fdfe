// The audio format chooser: its list over the test devices and its answers
// through the hook.
#include <string>
#include <vector>

#include "platform/formatchoose.h"
#include "wave_fixture.h"

using namespace wavetest;

namespace {

struct Seen {
  std::string title;
  std::vector<std::string> names;
  int initial = -2;
  HWND owner = nullptr;
};
Seen g_seen;
int g_answer = -1;

int Answer(HWND owner, const char* title, const PfFormatChoice* choices, UINT count, int initial) {
  g_seen = Seen{};
  g_seen.owner = owner;
  g_seen.title = title;
  for (UINT i = 0; i < count; ++i) g_seen.names.push_back(choices[i].name);
  g_seen.initial = initial;
  return g_answer;
}

struct Hooked {
  Hooked() { PfSetFormatChooserHook(Answer); }
  ~Hooked() { PfSetFormatChooserHook(nullptr); }
};

ACMFORMATCHOOSE Record(WAVEFORMATEX* f, char* name, DWORD size) {
  ACMFORMATCHOOSE c{};
  c.cbStruct = sizeof c;
  c.pwfx = f;
  c.cbwfx = sizeof *f;
  c.pszTitle = "Pick";
  c.pszName = name;
  c.cchName = size;
  c.fdwEnum = ACM_FORMATENUMF_INPUT | ACM_FORMATENUMF_OUTPUT;
  return c;
}

TEST(FormatChooser, ListsTheFormatsBothDevicesAcceptWithTheirNames) {
  const std::string in = TempPath("choose_in.wav");
  WriteWav(in, Format(11025, 1, 8), std::vector<BYTE>(64, 0x80));
  UseDevices("", in);
  std::vector<PfFormatChoice> list(40);
  UINT n = PfEnumChooserFormats(ACM_FORMATENUMF_INPUT | ACM_FORMATENUMF_OUTPUT, list.data(), 40);
  ASSERT_EQ(n, 20u);
  EXPECT_STREQ(list[0].name, "8,000 Hz, 8 Bit, Mono");
  EXPECT_STREQ(list[19].name, "48,000 Hz, 16 Bit, Stereo");
  for (UINT i = 0; i < n; ++i) {
    // Read as values: the fields of the packed format cannot be bound to references.
    const WAVEFORMATEX& f = list[i].format;
    EXPECT_EQ((WORD)f.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ((WORD)f.nBlockAlign, f.nChannels * f.wBitsPerSample / 8);
    EXPECT_EQ((DWORD)f.nAvgBytesPerSec, f.nSamplesPerSec * f.nBlockAlign);
  }
  // A short buffer is filled as far as it goes and the count stays true.
  EXPECT_EQ(PfEnumChooserFormats(ACM_FORMATENUMF_INPUT, list.data(), 3), 20u);

  // No input device: nothing fits both, and the chooser says so.
  UseDevices("", "");
  EXPECT_EQ(waveInGetNumDevs(), 0u);
  EXPECT_EQ(PfEnumChooserFormats(ACM_FORMATENUMF_INPUT | ACM_FORMATENUMF_OUTPUT, nullptr, 0), 0u);
  EXPECT_EQ(PfEnumChooserFormats(ACM_FORMATENUMF_OUTPUT, nullptr, 0), 20u);
  Hooked hooked;
  WAVEFORMATEX f{};
  char name[64] = "";
  ACMFORMATCHOOSE c = Record(&f, name, sizeof name);
  EXPECT_EQ(acmFormatChoose(&c), (MMRESULT)ACMERR_NOTPOSSIBLE);
}

TEST(FormatChooser, AnswersThroughTheHookAndCancelsWithoutOne) {
  const std::string in = TempPath("choose_in2.wav");
  WriteWav(in, Format(11025, 1, 8), std::vector<BYTE>(64, 0x80));
  UseDevices("", in);
  WAVEFORMATEX f{};
  char name[64] = "22,050 Hz, 16 Bit, Stereo";
  ACMFORMATCHOOSE c = Record(&f, name, sizeof name);
  c.hwndOwner = (HWND)0x10010;

  // No user interface: the chooser answers as a closed one, changing nothing.
  EXPECT_EQ(acmFormatChoose(&c), (MMRESULT)ACMERR_CANCELED);
  EXPECT_EQ(f.wFormatTag, 0);
  EXPECT_STREQ(name, "22,050 Hz, 16 Bit, Stereo");

  Hooked hooked;
  g_answer = -1;
  EXPECT_EQ(acmFormatChoose(&c), (MMRESULT)ACMERR_CANCELED);
  EXPECT_EQ(g_seen.title, "Pick");
  EXPECT_EQ(g_seen.owner, (HWND)0x10010);
  ASSERT_GE(g_seen.initial, 0);
  EXPECT_EQ(g_seen.names[g_seen.initial], "22,050 Hz, 16 Bit, Stereo");
  EXPECT_EQ(f.wFormatTag, 0);

  g_answer = 17;  // 48,000 Hz, 8 Bit, Stereo
  ASSERT_EQ(acmFormatChoose(&c), (MMRESULT)MMSYSERR_NOERROR);
  EXPECT_STREQ(name, "48,000 Hz, 8 Bit, Stereo");
  EXPECT_EQ(f.nSamplesPerSec, 48000u);
  EXPECT_EQ(f.nChannels, 2);
  EXPECT_EQ(f.wBitsPerSample, 8);

  // An unknown initial name selects nothing; a name buffer too small is cut.
  char small[8] = "nothing";
  c.pszName = small;
  c.cchName = sizeof small;
  g_answer = 0;
  ASSERT_EQ(acmFormatChoose(&c), (MMRESULT)MMSYSERR_NOERROR);
  EXPECT_EQ(g_seen.initial, -1);
  EXPECT_STREQ(small, "8,000 H");

  // Bad records.
  ACMFORMATCHOOSE bad = c;
  bad.cbwfx = 4;
  EXPECT_EQ(acmFormatChoose(&bad), (MMRESULT)MMSYSERR_INVALPARAM);
  bad = c;
  bad.pwfx = nullptr;
  EXPECT_EQ(acmFormatChoose(&bad), (MMRESULT)MMSYSERR_INVALPARAM);
  EXPECT_EQ(acmFormatChoose(nullptr), (MMRESULT)MMSYSERR_INVALPARAM);
  g_answer = 99;  // out of range counts as cancel
  EXPECT_EQ(acmFormatChoose(&c), (MMRESULT)ACMERR_CANCELED);
}

}  // namespace
