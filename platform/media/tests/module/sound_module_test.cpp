// The sound libraries come with a module loaded when a device first needs
// them. Each case runs in a process of its own (a death test that starts the
// test program afresh), so that the module is not yet loaded when it begins.
#include <link.h>

#include <string>

#include "../media_fixture.h"

namespace sound_module_test {

bool Mapped(const char* library) {
  struct Search {
    const char* name;
    bool found;
  } search{library, false};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        if (info->dlpi_name && std::string(info->dlpi_name).find(s->name) != std::string::npos) s->found = true;
        return 0;
      },
      &search);
  return search.found;
}

// Nothing of the sound libraries, ALSA's either, is loaded until the
// synthesizer is opened; it then opens through the module and plays.
void OpenTheSynthesizer() {
  setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
  if (Mapped("libfluidsynth") || Mapped("libpf_media_sound") || Mapped("libasound") || PfMediaSoundModuleLoaded())
    exit(2);
  MIDIOUTCAPS caps;
  if (midiOutGetDevCaps(kSynthOut, &caps, sizeof caps) != MMSYSERR_NOERROR || caps.wTechnology != MOD_SWSYNTH) exit(3);
  HMIDIOUT out = nullptr;
  if (midiOutOpen(&out, kSynthOut, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) exit(4);
  if (!Mapped("libfluidsynth") || !Mapped("libpf_media_sound") || !PfMediaSoundModuleLoaded()) exit(5);
  midiOutShortMsg(out, 0x00643C90);  // a middle C
  if (!WaitUntil([] { return PfMediaSynthPeak() > 0.01f; })) exit(6);
  if (midiOutClose(out) != MMSYSERR_NOERROR) exit(7);
  exit(0);
}

TEST(SoundModule, IsLoadedWhenTheSynthesizerFirstOpens) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(OpenTheSynthesizer(), ::testing::ExitedWithCode(0), "");
}

// Without its module the synthesizer is still listed, but opening it fails
// as a device without a driver, each time, and standard error says which
// file is missing.
void OpenWithoutTheModule() {
  setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
  if (!PfMediaTestSetSoundModule("/nonexistent/libpf_media_sound.so")) exit(2);
  MIDIOUTCAPS caps;
  if (midiOutGetDevCaps(kSynthOut, &caps, sizeof caps) != MMSYSERR_NOERROR || caps.wTechnology != MOD_SWSYNTH) exit(3);
  for (int attempt = 0; attempt < 2; ++attempt) {
    HMIDIOUT out = nullptr;
    if (midiOutOpen(&out, kSynthOut, 0, 0, CALLBACK_NULL) != MMSYSERR_NODRIVER || out) exit(4);
  }
  if (PfMediaSoundModuleLoaded() || Mapped("libfluidsynth")) exit(5);
  // The other devices are not held up by it.
  HMIDIOUT loop = nullptr;
  if (midiOutOpen(&loop, kLoopOut, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) exit(6);
  midiOutClose(loop);
  if (PfMediaTestSetSoundModule("/elsewhere/libpf_media_sound.so")) exit(7);  // tried already
  exit(0);
}

TEST(SoundModule, AMissingModuleIsAClearError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(OpenWithoutTheModule(), ::testing::ExitedWithCode(0),
              "The sound module /nonexistent/libpf_media_sound\\.so cannot be loaded: .*The software synthesizer");
}

}  // namespace sound_module_test
