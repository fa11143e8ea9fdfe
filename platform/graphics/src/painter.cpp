// The painter of device contexts and the thread that writes a printer's
// recorded pages into its PDF file.
#include "painter.h"

#include <QPdfWriter>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <system_error>
#include <thread>

#include "platform/graphics_qt.h"
#include "platform/sync.h"

namespace pfgdi {

std::mutex& FontEngineMutex() {
  static std::mutex* m = new std::mutex;  // never destroyed: threads may draw during exit
  return *m;
}

namespace {
std::atomic<int> g_pdfWriting{kPfPdfAuto};
}  // namespace

bool PipelinedPrinting() {
  switch (g_pdfWriting.load(std::memory_order_relaxed)) {
    case kPfPdfDirect: return false;
    case kPfPdfPipelined: return true;
    default: return PfSeveralCpus();
  }
}

// ---------------------------------------------------------------------------
void* PaintPage::Alloc(size_t size, size_t align) {
  for (;;) {
    if (at_) {
      char* p = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(at_) + align - 1) & ~(uintptr_t)(align - 1));
      if (p + size <= end_) {
        at_ = p + size;
        return p;
      }
      ++block_;
    }
    // The next block; one too small for the call (none the layer records
    // is) is made anew, as it holds nothing yet.
    const size_t need = std::max(kBlock, size + align);
    if (block_ == blocks_.size())
      blocks_.push_back(Block{std::unique_ptr<char[]>(new char[need]), need});
    else if (blocks_[block_].size < need)
      blocks_[block_] = Block{std::unique_ptr<char[]>(new char[need]), need};
    at_ = blocks_[block_].mem.get();
    end_ = at_ + blocks_[block_].size;
  }
}

void PaintPage::Play(QPainter& p) const {
  for (PaintOp* op = first_; op; op = op->next) op->Play(p);
}

void PaintPage::Clear() {
  for (PaintOp* op = first_; op;) {
    PaintOp* next = op->next;
    op->~PaintOp();
    op = next;
  }
  first_ = nullptr;
  tail_ = &first_;
  block_ = 0;
  at_ = end_ = nullptr;
}

// ---------------------------------------------------------------------------
// Plays the pages handed to it, in order, onto the painter. Played pages
// go back to the recording thread, which clears them: the values they hold
// (fonts above all) are let go on the thread that made them.
class PageWriter {
 public:
  explicit PageWriter(QPainter* painter) : painter_(painter), thread_([this] { Run(); }) {}
  ~PageWriter() {
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
    }
    work_.notify_one();
    thread_.join();
  }
  void Submit(PaintPage* page) {
    std::unique_lock<std::mutex> lock(m_);
    // A few pages ahead at most: the caller waits when it is further ahead.
    done_.wait(lock, [&] { return queue_.size() < kAhead; });
    queue_.push_back(page);
    work_.notify_one();
  }
  void Drain() {
    std::unique_lock<std::mutex> lock(m_);
    done_.wait(lock, [&] { return queue_.empty(); });
  }
  PaintPage* Take() {
    PaintPage* page = nullptr;
    {
      std::lock_guard<std::mutex> lock(m_);
      if (!played_.empty()) {
        page = played_.back();
        played_.pop_back();
      }
    }
    if (page) {
      page->Clear();
      return page;
    }
    pages_.push_back(std::make_unique<PaintPage>());
    return pages_.back().get();
  }

 private:
  static constexpr size_t kAhead = 3;
  void Run() {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      work_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return;
      PaintPage* page = queue_.front();
      lock.unlock();
      page->Play(*painter_);
      lock.lock();
      queue_.pop_front();
      played_.push_back(page);
      done_.notify_all();
    }
  }

  QPainter* painter_;
  std::vector<std::unique_ptr<PaintPage>> pages_;  // all of them; the recording thread's
  std::mutex m_;
  std::condition_variable work_, done_;
  std::deque<PaintPage*> queue_;  // the front one is being played
  std::vector<PaintPage*> played_;
  bool stop_ = false;
  std::thread thread_;  // last: it starts once the rest is made
};

// ---------------------------------------------------------------------------
Painter::Painter() = default;
Painter::~Painter() { StopWriter(); }

bool Painter::begin(QPaintDevice* device, bool pipelined) {
  if (!real_.begin(device)) return false;
  const QPaintEngine* engine = real_.paintEngine();
  if (!pipelined || !engine || engine->type() != QPaintEngine::Pdf) return true;
  if (!writer_) {
    try {
      writer_ = std::make_unique<PageWriter>(&real_);
    } catch (const std::system_error&) {
      return true;  // no thread to be had: drawn directly
    }
  }
  rasterOps_ = engine->hasFeature(QPaintEngine::RasterOpModes);
  blendModes_ = engine->hasFeature(QPaintEngine::BlendModes);
  porterDuff_ = engine->hasFeature(QPaintEngine::PorterDuff);
  ReadState();
  saved_.clear();
  held_ = false;
  recording_ = true;
  return true;
}

void Painter::StopWriter() {
  if (!writer_) return;
  if (page_ && !page_->Empty()) writer_->Submit(page_);
  page_ = nullptr;
  writer_.reset();
  recording_ = held_ = false;
  saved_.clear();
}

bool Painter::end() {
  StopWriter();
  return real_.end();
}

void Painter::PageDone() {
  if (!recording_ || !page_ || page_->Empty()) return;
  writer_->Submit(page_);
  page_ = nullptr;
}

void Painter::NewPage(QPdfWriter* pdf) {
  if (!recording_) {
    pdf->newPage();
    return;
  }
  Record([pdf](QPainter&) { pdf->newPage(); });
}

QPainter* Painter::Hold() {
  if (recording_) {
    if (page_ && !page_->Empty()) writer_->Submit(page_);
    page_ = nullptr;
    writer_->Drain();
    recording_ = false;
    held_ = true;
  }
  return &real_;
}

void Painter::Resume() {
  held_ = false;
  if (!writer_ || !real_.isActive()) return;
  ReadState();
  recording_ = true;
}

PaintPage* Painter::NewPageRecord() { return writer_->Take(); }

void Painter::ReadState() {
  s_.pen = real_.pen();
  s_.background = real_.background();
  s_.bgMode = real_.backgroundMode();
  s_.brushOrigin = QPointF(real_.brushOrigin());
  s_.mode = real_.compositionMode();
  s_.transform = real_.transform();
  s_.brush = real_.brush();
  s_.brushKnown = true;
}

void Painter::setCompositionMode(QPainter::CompositionMode mode) {
  if (!recording_) return real_.setCompositionMode(mode);
  // As QPainter keeps it for an engine of its own kind (the PDF engine's).
  bool kept = true;
  if (mode >= QPainter::RasterOp_SourceOrDestination)
    kept = rasterOps_;
  else if (mode >= QPainter::CompositionMode_Plus)
    kept = blendModes_;
  else if (!porterDuff_)
    kept = mode == QPainter::CompositionMode_Source || mode == QPainter::CompositionMode_SourceOver;
  if (kept) s_.mode = mode;
  Record([mode](QPainter& p) { p.setCompositionMode(mode); });
}

void Painter::save() {
  if (!recording_) return real_.save();
  saved_.push_back(s_);
  Record([](QPainter& p) { p.save(); });
}

void Painter::restore() {
  if (!recording_) return real_.restore();
  if (!saved_.empty()) {
    s_ = std::move(saved_.back());
    saved_.pop_back();
  }
  Record([](QPainter& p) { p.restore(); });
}

void Painter::drawGlyphRun(const QPointF& at, const QGlyphRun& run) {
  if (!recording_) {
    std::lock_guard<std::mutex> lock(FontEngineMutex());
    real_.drawGlyphRun(at, run);
    return;
  }
  // The run may point at its caller's buffers: the glyphs and positions are
  // copied. The font is shared; the record lets it go on this thread.
  Record([at, raw = run.rawFont(), glyphs = run.glyphIndexes(), positions = run.positions(),
          flags = run.flags()](QPainter& p) {
    QGlyphRun copy;
    copy.setRawFont(raw);
    copy.setRawData(glyphs.constData(), positions.constData(), (int)std::min(glyphs.size(), positions.size()));
    copy.setFlags(flags);
    std::lock_guard<std::mutex> lock(FontEngineMutex());
    p.drawGlyphRun(at, copy);
  });
}

}  // namespace pfgdi

void PfSetPdfWriting(PfPdfWriting mode) { pfgdi::g_pdfWriting.store(mode, std::memory_order_relaxed); }
