// MIDI input bytes from a device: split into messages as the input layer
// does, each of which must be a whole message of its kind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "midi_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BYTE running = 0;
  pfmedia::MessageSplitter splitter(running);
  // Split in two pieces, as data arrives in parts.
  const size_t half = size ? data[0] % (size + 1) : 0;
  auto check = [](const BYTE* message, size_t length) {
    if (length == 0 || message[0] < 0x80) abort();
    if (message[0] == 0xF0) {
      for (size_t i = 1; i + 1 < length; ++i)
        if (message[i] >= 0x80) abort();
    } else if (length != pfmedia::ShortLength(message[0])) {
      abort();
    } else {
      for (size_t i = 1; i < length; ++i)
        if (message[i] >= 0x80) abort();
    }
  };
  splitter.Split(data, half, check);
  splitter.Split(data + half, size - half, check);
  return 0;
}
