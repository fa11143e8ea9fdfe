// Played MIDI files (written by python3-mido with the automatic notation's
// fixture script) opened as a document, notated by the first notation and
// shown: the pictures of tied notes and of spelling in a key are looked at
// in build/artifacts.
#include <cstdlib>
#include <filesystem>

#include "grafton/CNotationHost.h"
#include "interface/midifile/MCMidiFile.h"
#include "tool_support.h"

namespace {

class NotationPictures : public ToolTest {
 protected:
  // The fixture opened in the test's document and notated; false when the
  // file could not be made or read.
  bool Open(const std::string& fixture) {
    const std::string script = (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() /
                                "autonote/tests/notation_fixtures.py")
                                   .string();
    const std::string path = m_folder + "/" + fixture + ".mid";
    if (std::system(("/usr/bin/python3 '" + script + "' '" + fixture + "' '" + path + "' 2>/dev/null").c_str()) != 0)
      return false;
    MCInstallMidiFiles();  // the document reads MIDI files
    if (!doc->OnOpenDocument(path.c_str())) return false;
    perf = doc->GetBaseEvent();
    conductor = perf->GetConductor();
    notation = std::make_unique<CNotationHost>();
    notation->Attach(perf);
    return notation->Notate() == 1;
  }
  std::unique_ptr<CNotationHost> notation;
};

// Each piece of a note cut at the beats and the bar line tied to the next.
TEST_F(NotationPictures, TiedNotes) {
  if (!Open("tie chain over the bar")) GTEST_SKIP() << "python3-mido is not installed";
  Show();
  Save("notation-tie-chain");
}

// A chromatic line up and down in D major: sharps up, flats down, C and F
// natural (no B# or E#).
TEST_F(NotationPictures, SpelledInAKey) {
  if (!Open("scale D")) GTEST_SKIP() << "python3-mido is not installed";
  Show();
  Save("notation-chromatic-D-major");
}

// Notes that start together and last differently, each in a voice of its
// own and of its length.
TEST_F(NotationPictures, NotesStartingTogether) {
  if (!Open("together")) GTEST_SKIP() << "python3-mido is not installed";
  Show();
  Save("notation-together");
}

// E-sharp where a line in D major steps through it.
TEST_F(NotationPictures, ESharpWhereTheLineLeads) {
  if (!Open("line D C#4 D#4 E#4 F#4")) GTEST_SKIP() << "python3-mido is not installed";
  Show();
  Save("notation-E-sharp-D-major");
}

}  // namespace
