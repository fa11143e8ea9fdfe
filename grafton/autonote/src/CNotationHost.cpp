#include "grafton/CNotationHost.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "grafton/DCsvBase.h"
#include "interface/document/MCOpusDoc.h"
#include "interface/midifile/MCMidiFile.h"
#include "kernwood/commands/CCBase.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/registry/CPluginData.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/SCBase.h"
#include "platform/debug.h"
#include "sequencer/DCsqData.h"
#include "sequencer/Sequencer.h"

namespace {

enum : int { kHostCopyCommand = 16, kHostDragCommand = 19 };
enum : int { kBatchFinished = 500, kTransportStop = 3300, kRecordStart = 3304 };

// The engine data of the elements (their MIDI keys among them), as the
// program registers it when it starts; a file read without it loses its
// pitches.
void EnsureEngineData() {
  if (CPluginData::GetDataClass(0, 37) != RUNTIME_CLASS(DCsqNote)) InitSequencer();
}

// The host has no one to answer a box: what the reader reports goes to the
// error stream and takes the box's default answer.
int HostQuietBox(HWND, const char* text, const char* caption, UINT type) {
  std::fprintf(stderr, "%s: %s\n", caption, text);
  return PfDefaultMessageBoxAnswer(type);
}

}  // namespace

CNotationHost::CNotationHost() = default;

CNotationHost::~CNotationHost() {
  if (m_pLink) m_pLink->host = nullptr;
  CloseDocument();
}

void CNotationHost::Attach(ECPerformance* performance) {
  if (!performance || m_pPerformance) return;
  m_pPerformance = performance;
  // The notation data of every kind, as the plug-in registers it when it
  // loads: without it nothing could be notated.
  RegisterDisplayData();
  // A performance keeps its handlers: the link of a gone host stays, with
  // no host, until the process ends.
  static std::vector<std::unique_ptr<Link>> links;
  links.push_back(std::make_unique<Link>());
  m_pLink = links.back().get();
  m_pLink->host = this;
  performance->AddCommandHandler(&CNotationHost::OnCommand, m_pLink);
  performance->AddStateHandler(&CNotationHost::OnState, m_pLink);
  m_autoNote.SetBaseEvent(performance);
  // Nothing is drawn, but what a view would redraw is still collected.
  m_autoNote.SetWindowVisible(1);
}

int CNotationHost::OpenMidiFile(const char* path) {
  if (m_pPerformance || !path || !*path) return 0;
  std::error_code failed;
  if (!std::filesystem::is_regular_file(path, failed) || !std::ifstream(path, std::ios::binary).good()) {
    std::fprintf(stderr, "%s: cannot be read\n", path);
    return 0;
  }
  EnsureEngineData();
  MCInstallMidiFiles();
  auto* document = new MCOpusDoc;
  BOOL opened = FALSE;
  PfMessageBoxHook box = PfSetMessageBoxHook(&HostQuietBox);
  try {
    opened = document->OnOpenDocument(path);
  } catch (CException* e) {
    e->Delete();
    opened = FALSE;
  }
  PfSetMessageBoxHook(box);
  if (!opened || !document->GetBaseEvent()) {
    document->OnCloseDocument();
    return 0;
  }
  m_pDocument = document;
  Attach(document->GetBaseEvent());
  return 1;
}

void CNotationHost::CloseDocument() {
  if (!m_pDocument) return;
  MCOpusDoc* document = m_pDocument;
  m_pDocument = nullptr;
  document->OnCloseDocument();
}

int CNotationHost::OnCommand(ECBase*, int phase, void* data, void* user) {
  CNotationHost* self = static_cast<Link*>(user)->host;
  auto* batch = static_cast<MCCommandList*>(data);
  if (!self || !batch) return 1;
  CAutoNote& notes = self->m_autoNote;
  if (phase == 0) {
    notes.SetWindowVisible(1);
    for (POSITION pos = batch->GetHeadPosition(); pos;) {
      CCBase* command = batch->GetNextCommand(pos);
      const int id = command->GetCommandId();
      if (id == kHostCopyCommand || id == kHostDragCommand) continue;
      notes.OnPrepareCommands(batch, command);
    }
  } else if (phase == 1) {
    notes.OnProcessCommands(batch);
  }
  return 1;
}

int CNotationHost::OnState(ECBase*, int, void* data, void* user) {
  CNotationHost* self = static_cast<Link*>(user)->host;
  auto* state = static_cast<SCBase*>(data);
  if (!self || !state) return 0;
  CAutoNote& notes = self->m_autoNote;
  CNotateInfo& info = notes.GetNotateInfo();
  switch (state->GetCode()) {
    case kBatchFinished:
      if (!info.IsRealTimeRecording()) {
        notes.Finish(nullptr);
        // Nothing to paginate without a window: the record is done with,
        // and so is what a view would redraw (its invalidation resets it);
        // kept, it would hold its elements and grow with every edit.
        info.Reset();
        notes.GetDirtyRect().Reset();
      }
      break;
    case kRecordStart: info.SetRealTimeRecording(1); break;
    case kTransportStop:
      if (info.IsRealTimeRecording()) {
        info.SetRealTimeRecording(0);
        notes.PrepareAfterRecord();
        notes.ProcessAfterRecord();
        info.Reset();
        info.ResetRecordInfo();
      }
      break;
    default: break;
  }
  return 0;
}
