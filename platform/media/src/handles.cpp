// The table of open MIDI handles and the delivery of device messages to their
// owners.

#include <unordered_map>

#include "internal.h"
#include "platform/messages.h"
#include "platform/sync.h"

namespace pfmedia {
namespace {

// Maps handle values to shared media objects and reports device events to the owner of a handle by
// the callback form chosen at open. One mutex guards the table and the counter for new values, and
// lookups hand out shared pointers, so an object found stays alive after the lock is released,
// even if another thread removes its entry. A notifier is first checked and built from the open
// call's arguments, then given its handle by the caller, and only then used to send.
struct HandleTable {
  std::mutex mutex;
  std::unordered_map<uintptr_t, std::shared_ptr<MediaObject>> objects;
  uintptr_t next = 0x6D1000;
};

HandleTable& Table() {
  static HandleTable* t = new HandleTable;  // never destroyed: device threads may outlive static destruction
  return *t;
}

}  // namespace

uintptr_t AddHandle(std::shared_ptr<MediaObject> object) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  uintptr_t id = t.next;
  // Values only count upwards, 0x6D1000, then 0x6D1010, so a closed handle's value is not given to
  // the next device opened.
  t.next += 0x10;
  object->m_id = id;
  t.objects[id] = std::move(object);
  return id;
}

std::shared_ptr<MediaObject> FindHandle(uintptr_t id, MediaObject::Kind kind) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.objects.find(id);
  // A handle of the other kind is treated like an unknown one, which lets callers cast the result
  // to their own type.
  if (it == t.objects.end() || it->second->m_kind != kind) return nullptr;
  return it->second;
}

// Lookup and removal happen under one lock, so when two threads close the same handle only one
// receives the object.
std::shared_ptr<MediaObject> TakeHandle(uintptr_t id, MediaObject::Kind kind) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.objects.find(id);
  if (it == t.objects.end() || it->second->m_kind != kind) return nullptr;
  std::shared_ptr<MediaObject> object = std::move(it->second);
  t.objects.erase(it);
  return object;
}

MMRESULT Notifier::Make(DWORD flags, DWORD_PTR callback, DWORD_PTR instance, bool allowEvent, DWORD otherFlags,
                        Notifier* out) {
  // Any bit outside the callback type and the caller's extra flags is refused. On every error path
  // *out stays untouched.
  if (flags & ~(CALLBACK_TYPEMASK | otherFlags)) return MMSYSERR_INVALFLAG;
  Notifier n;
  n.type = flags & CALLBACK_TYPEMASK;
  n.callback = callback;
  n.instance = instance;
  switch (n.type) {
    case CALLBACK_NULL: break;
    case CALLBACK_FUNCTION:
      if (!callback) return MMSYSERR_INVALPARAM;
      break;
    case CALLBACK_WINDOW:
      if (!IsWindow(reinterpret_cast<HWND>(callback))) return MMSYSERR_INVALPARAM;
      break;
    case CALLBACK_THREAD:
      // Send narrows this value to a DWORD thread id, so a wider one is refused here.
      if (callback == 0 || callback > 0xFFFFFFFFu) return MMSYSERR_INVALPARAM;
      break;
    case CALLBACK_EVENT: {
      if (!allowEvent) return MMSYSERR_INVALFLAG;
      PfKernelObject* o = PfRefHandle(reinterpret_cast<HANDLE>(callback));
      if (!o) return MMSYSERR_INVALPARAM;
      // The reference served only to check that the handle names an object; the notifier keeps
      // none.
      o->Release();
      break;
    }
    default: return MMSYSERR_INVALFLAG;
  }
  *out = n;
  return MMSYSERR_NOERROR;
}

// A function callback runs directly on the calling thread, so the caller should hold no lock that
// the callback may need.
void Notifier::Send(UINT message, DWORD_PTR param1, DWORD_PTR param2) const {
  switch (type) {
    case CALLBACK_FUNCTION:
      reinterpret_cast<LPDRVCALLBACK>(callback)(reinterpret_cast<HDRVR>(handle), message, instance, param1, param2);
      break;
    // The window and thread forms carry the handle and the first parameter;
    // the second (an input time stamp) does not travel with them.
    case CALLBACK_WINDOW:
      PostMessage(reinterpret_cast<HWND>(callback), message, static_cast<WPARAM>(handle), static_cast<LPARAM>(param1));
      break;
    case CALLBACK_THREAD:
      PostThreadMessage(static_cast<DWORD>(callback), message, static_cast<WPARAM>(handle),
                        static_cast<LPARAM>(param1));
      break;
    // An event carries neither message nor parameters; the owner learns only that something
    // happened.
    case CALLBACK_EVENT: SetEvent(reinterpret_cast<HANDLE>(callback)); break;
    default: break;
  }
}

}  // namespace pfmedia
