// CNotationHost: the automatic notation of a document without a window. It
// holds a controller without a view on the document's performance and
// drives it the way the notation view does: every batch of commands is
// prepared command by command (copy and drag commands excepted) and
// processed as a whole, the batch-finished state (500) finishes it, the
// recording states notate what was recorded when the transport stops.
//
// The document is built in code (a performance) or read from a MIDI file
// with the interface's reader. The host must be destroyed before the
// performance it serves is released; its handlers stay registered but do
// nothing once it is gone.
#pragma once

#include <memory>

#include "grafton/CAutoNote.h"

class ECBase;
class ECPerformance;
class MCOpusDoc;

class CNotationHost {
 public:
  CNotationHost();
  ~CNotationHost();
  CNotationHost(const CNotationHost&) = delete;
  CNotationHost& operator=(const CNotationHost&) = delete;

  // Serves a performance built by the caller, who keeps it.
  void Attach(ECPerformance* performance);
  // Reads a MIDI file into a document of the host's own and serves its
  // performance; 0 when the file cannot be read (nothing is served then).
  int OpenMidiFile(const char* path);
  // The first notation of the document.
  int Notate() { return m_autoNote.ProcessFileLoad(); }

  CAutoNote& GetAutoNote() { return m_autoNote; }
  ECPerformance* GetPerformance() { return m_pPerformance; }

 private:
  struct Link {
    CNotationHost* host = nullptr;
  };
  static int OnCommand(ECBase* owner, int phase, void* data, void* user);
  static int OnState(ECBase* owner, int code, void* data, void* user);
  void CloseDocument();

  CAutoNote m_autoNote;
  ECPerformance* m_pPerformance = nullptr;
  MCOpusDoc* m_pDocument = nullptr;
  Link* m_pLink = nullptr;
};
