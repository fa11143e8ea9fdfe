// Drag and drop: the drag input, the drag loop, drag detection and the
// framework's drop source.
#include <atomic>
#include <chrono>

#include "platform/clipboard.h"

IMPLEMENT_DYNAMIC(COleDropSource, CObject)

namespace {

std::atomic<PfDragInput*> g_dragInput{nullptr};

POINTL ToPointL(POINT pt) { return POINTL{pt.x, pt.y}; }

// Milliseconds since an arbitrary start, for the drag delay.
DWORD Now() {
  using namespace std::chrono;
  return (DWORD)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The rectangle the mouse leaves when it moves more than d pixels from pt.
CRect AroundPoint(POINT pt, int d) { return CRect(pt.x - d, pt.y - d, pt.x + d + 1, pt.y + d + 1); }

// Keeps the effect bits the source allows (and the scroll bit the target adds).
DWORD Allowed(DWORD effect, DWORD ok) { return effect & (ok | DROPEFFECT_SCROLL); }

}  // namespace

PfDragInput* PfSetDragInput(PfDragInput* pInput) { return g_dragInput.exchange(pInput); }

PfDragInput* PfGetDragInput() { return g_dragInput.load(); }

HRESULT DoDragDrop(LPDATAOBJECT pDataObj, LPDROPSOURCE pDropSource, DWORD dwOKEffects, LPDWORD pdwEffect) {
  if (!pDataObj || !pDropSource || !pdwEffect) return E_INVALIDARG;
  *pdwEffect = DROPEFFECT_NONE;
  PfDragInput* input = PfGetDragInput();
  if (!input) return E_UNEXPECTED;

  pDataObj->AddRef();
  pDropSource->AddRef();
  IDropTarget* target = nullptr;  // the target under the cursor, held
  DWORD effect = DROPEFFECT_NONE;
  PfDragState state;
  input->GetState(state);
  HRESULT result;
  // The target under the pointer hears of it, and the source shows what it would do.
  auto track = [&] {
    IDropTarget* under = input->TargetFromPoint(state.pt);
    if (under != target) {
      if (target) {
        target->DragLeave();
        target->Release();
      }
      target = under;
      effect = DROPEFFECT_NONE;
      if (target) {
        target->AddRef();
        effect = dwOKEffects;
        if (target->DragEnter(pDataObj, state.grfKeyState, ToPointL(state.pt), &effect) != S_OK) {
          target->Release();  // it refused the drag: as if there were none
          target = nullptr;
          effect = DROPEFFECT_NONE;
        }
      }
    } else if (target) {
      effect = dwOKEffects;
      if (target->DragOver(state.grfKeyState, ToPointL(state.pt), &effect) != S_OK) effect = DROPEFFECT_NONE;
    }
    effect = Allowed(effect, dwOKEffects);
    pDropSource->GiveFeedback(effect);
  };
  // The target under the starting point hears of the drag before the first
  // question: a drag started at once whose button is already up (a quick
  // click) drops where it began.
  track();
  for (bool tracked = true;; tracked = false) {
    HRESULT hr = pDropSource->QueryContinueDrag(state.bEscape, state.grfKeyState);
    if (hr != S_OK) {
      if (hr == DRAGDROP_S_DROP && target && (effect & ~DROPEFFECT_SCROLL) != DROPEFFECT_NONE) {
        DWORD dropped = dwOKEffects;
        if (target->Drop(pDataObj, state.grfKeyState, ToPointL(state.pt), &dropped) == S_OK) {
          *pdwEffect = Allowed(dropped, dwOKEffects) & ~DROPEFFECT_SCROLL;
          result = *pdwEffect != DROPEFFECT_NONE ? DRAGDROP_S_DROP : DRAGDROP_S_CANCEL;
        } else {
          result = DRAGDROP_S_CANCEL;
        }
      } else {
        if (target) target->DragLeave();
        result = FAILED(hr) ? hr : DRAGDROP_S_CANCEL;
      }
      break;
    }
    if (!tracked) track();

    if (!input->WaitState(INFINITE, state)) {  // the input ended
      if (target) target->DragLeave();
      result = DRAGDROP_S_CANCEL;
      break;
    }
  }
  if (target) target->Release();
  pDropSource->Release();
  pDataObj->Release();
  return result;
}

BOOL DragDetect(HWND, POINT pt) {
  PfDragInput* input = PfGetDragInput();
  if (!input) return FALSE;
  const CRect rect = AroundPoint(pt, (int)COleDropSource::nDragMinDist);
  PfDragState state;
  input->GetState(state);
  for (;;) {
    if (state.bEscape || !(state.grfKeyState & MK_LBUTTON)) return FALSE;
    if (!rect.PtInRect(state.pt)) return TRUE;
    if (!input->WaitState(INFINITE, state)) return FALSE;
  }
}

// ---------------------------------------------------------------------------
// COleDropSource

UINT COleDropSource::nDragMinDist = DD_DEFDRAGMINDIST;
UINT COleDropSource::nDragDelay = DD_DEFDRAGDELAY;

COleDropSource::COleDropSource()
    : m_bDragStarted(FALSE), m_dwButtonCancel(MK_RBUTTON), m_dwButtonDrop(MK_LBUTTON), m_dwRef(1) {}

COleDropSource::~COleDropSource() = default;

void COleDropSource::ChooseButtons(DWORD dwKeyState) {
  if (!(dwKeyState & MK_LBUTTON) && (dwKeyState & MK_RBUTTON)) {
    m_dwButtonDrop = MK_RBUTTON;
    m_dwButtonCancel = MK_LBUTTON;
  } else {
    m_dwButtonDrop = MK_LBUTTON;
    m_dwButtonCancel = MK_RBUTTON;
  }
}

BOOL COleDropSource::OnBeginDrag(HWND) {
  m_bDragStarted = FALSE;
  PfDragInput* input = PfGetDragInput();
  if (!input) return FALSE;
  PfDragState state;
  input->GetState(state);
  if (!(state.grfKeyState & (MK_LBUTTON | MK_RBUTTON))) return FALSE;  // no button to drag with
  ChooseButtons(state.grfKeyState);
  if (m_rectStartDrag.IsRectEmpty()) m_rectStartDrag = AroundPoint(state.pt, (int)nDragMinDist);
  const DWORD start = Now();
  for (;;) {
    if (state.bEscape || (state.grfKeyState & m_dwButtonCancel) || !(state.grfKeyState & m_dwButtonDrop)) return FALSE;
    if (!m_rectStartDrag.PtInRect(state.pt)) break;
    const DWORD waited = Now() - start;
    if (waited >= nDragDelay || !input->WaitState(nDragDelay - waited, state)) break;  // the delay passed
  }
  m_bDragStarted = TRUE;
  return TRUE;
}

HRESULT COleDropSource::QueryContinueDrag(BOOL bEscapePressed, DWORD dwKeyState) {
  if (bEscapePressed || (dwKeyState & m_dwButtonCancel)) {
    m_bDragStarted = FALSE;
    return DRAGDROP_S_CANCEL;
  }
  if (!(dwKeyState & m_dwButtonDrop)) return m_bDragStarted ? DRAGDROP_S_DROP : DRAGDROP_S_CANCEL;
  return S_OK;
}

HRESULT COleDropSource::GiveFeedback(DWORD) { return DRAGDROP_S_USEDEFAULTCURSORS; }

HRESULT COleDropSource::QueryInterface(REFIID iid, void** ppvObject) {
  if (!ppvObject) return E_POINTER;
  *ppvObject = nullptr;
  if (!(iid == IID_IUnknown || iid == IID_IDropSource)) return E_NOINTERFACE;
  *ppvObject = static_cast<IDropSource*>(this);
  AddRef();
  return S_OK;
}

ULONG COleDropSource::AddRef() { return ++m_dwRef; }

ULONG COleDropSource::Release() { return m_dwRef > 0 ? --m_dwRef : 0; }

// ---------------------------------------------------------------------------
// COleDataSource::DoDragDrop

DROPEFFECT COleDataSource::DoDragDrop(DWORD dwEffects, LPCRECT lpRectStartDrag, COleDropSource* pDropSource) {
  COleDropSource defaultSource;
  if (!pDropSource) pDropSource = &defaultSource;
  pDropSource->m_bDragStarted = FALSE;
  if (lpRectStartDrag) {
    pDropSource->m_rectStartDrag = CRect(lpRectStartDrag);
    // A null rectangle starts the drag without waiting.
    if (pDropSource->m_rectStartDrag.IsRectNull())
      pDropSource->m_bDragStarted = TRUE;
    else if (pDropSource->m_rectStartDrag.IsRectEmpty())
      pDropSource->m_rectStartDrag =
          AroundPoint(pDropSource->m_rectStartDrag.TopLeft(), (int)COleDropSource::nDragMinDist);
  } else {
    pDropSource->m_rectStartDrag.SetRectEmpty();
  }
  // An empty rectangle is taken by OnBeginDrag as the cursor's point, widened.
  if (!pDropSource->m_bDragStarted && !pDropSource->OnBeginDrag(nullptr)) return DROPEFFECT_NONE;
  DWORD effect = DROPEFFECT_NONE;
  HRESULT hr = ::DoDragDrop(static_cast<IDataObject*>(this), pDropSource, dwEffects, &effect);
  return hr == DRAGDROP_S_DROP ? effect : DROPEFFECT_NONE;
}
