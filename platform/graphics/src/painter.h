// The painter of a device context. It forwards to a QPainter; on a printer it
// may instead record the calls of each page and have a writer thread play
// them onto the QPainter of the PDF file while the caller draws the next
// page. The state the layer asks the painter for is kept beside the record.
#pragma once

#include <QGlyphRun>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QTransform>
#include <QVarLengthArray>

#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class QPdfWriter;

namespace pfgdi {

// Held around every use of a font engine the layer makes: glyph look-ups,
// metrics and outlines of its QRawFonts, and every glyph run drawn, on any
// thread (Qt's font engines keep caches that are not safe to share).
std::mutex& FontEngineMutex();

// Whether a printer DC begun now writes its pages on a thread of its own.
bool PipelinedPrinting();

// One recorded call.
struct PaintOp {
  virtual ~PaintOp() = default;
  virtual void Play(QPainter& p) = 0;
  PaintOp* next = nullptr;
};

template <class F>
struct PaintFn final : PaintOp {
  explicit PaintFn(F&& g) : f(std::move(g)) {}
  void Play(QPainter& p) override { f(p); }
  F f;
};

// The calls recorded for one page (or the part of it drawn before a
// direct use of the painter), in blocks kept for the next page.
class PaintPage {
 public:
  PaintPage() = default;
  PaintPage(const PaintPage&) = delete;
  PaintPage& operator=(const PaintPage&) = delete;
  ~PaintPage() { Clear(); }
  template <class F>
  void Add(F&& f) {
    using Op = PaintFn<std::decay_t<F>>;
    PaintOp* op = new (Alloc(sizeof(Op), alignof(Op))) Op(std::forward<F>(f));
    *tail_ = op;
    tail_ = &op->next;
  }
  bool Empty() const { return first_ == nullptr; }
  void Play(QPainter& p) const;
  void Clear();  // destroys the calls; the blocks stay

 private:
  void* Alloc(size_t size, size_t align);
  static constexpr size_t kBlock = 64 * 1024;
  struct Block {
    std::unique_ptr<char[]> mem;
    size_t size;
  };
  std::vector<Block> blocks_;
  size_t block_ = 0;  // the block allocated from
  char* at_ = nullptr;
  char* end_ = nullptr;
  PaintOp* first_ = nullptr;
  PaintOp** tail_ = &first_;
};

class PageWriter;

class Painter {
 public:
  Painter();
  ~Painter();
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  // With pipelined, a painter on a PDF file records from here on; the
  // QPainter is begun here all the same, so a file that cannot be written
  // fails at once.
  bool begin(QPaintDevice* device, bool pipelined = false);
  // Writes what is recorded and waits for it, then ends the QPainter.
  bool end();
  bool isActive() const { return recording_ || real_.isActive(); }

  // The page is complete: its calls go to the writer.
  void PageDone();
  // The next page of the file, in its place among the calls.
  void NewPage(QPdfWriter* pdf);
  // The QPainter itself, for drawing the layer does not record: what was
  // recorded is written first. Recording resumes with Resume.
  QPainter* Hold();
  bool Held() const { return held_; }
  void Resume();

  const QPen& pen() const { return recording_ ? s_.pen : real_.pen(); }
  const QBrush& background() const { return recording_ ? s_.background : real_.background(); }
  Qt::BGMode backgroundMode() const { return recording_ ? s_.bgMode : real_.backgroundMode(); }
  QPoint brushOrigin() const { return recording_ ? s_.brushOrigin.toPoint() : real_.brushOrigin(); }
  QPainter::CompositionMode compositionMode() const { return recording_ ? s_.mode : real_.compositionMode(); }
  const QTransform& transform() const { return recording_ ? s_.transform : real_.transform(); }

  // Calls that change what the getters answer keep the state as QPainter does.
  void setPen(const QPen& pen) {
    if (!recording_) return real_.setPen(pen);
    s_.pen = pen;
    Record([pen](QPainter& p) { p.setPen(pen); });
  }
  void setPen(const QColor& color) {
    if (!recording_) return real_.setPen(color);
    s_.pen = QPen(color.isValid() ? color : QColor(Qt::black));
    Record([color](QPainter& p) { p.setPen(color); });
  }
  void setPen(Qt::PenStyle style) {
    if (!recording_) return real_.setPen(style);
    // QPainter keeps a pen equal to the one asked for: nothing to record.
    QPen pen(style);
    if (s_.pen == pen) return;
    s_.pen = std::move(pen);
    Record([style](QPainter& p) { p.setPen(style); });
  }
  void setBrush(const QBrush& brush) {
    if (!recording_) return real_.setBrush(brush);
    // QPainter keeps the brush it has when given one sharing its data (the
    // DC's own brush, set again for every fill).
    if (s_.brushKnown && SameData(s_.brush, brush)) return;
    s_.brush = brush;
    s_.brushKnown = true;
    Record([brush](QPainter& p) { p.setBrush(brush); });
  }
  void setBrush(Qt::BrushStyle style) {
    if (!recording_) return real_.setBrush(style);
    s_.brushKnown = false;  // QPainter makes a brush of its own
    Record([style](QPainter& p) { p.setBrush(style); });
  }
  void setBackground(const QBrush& brush) {
    if (!recording_) return real_.setBackground(brush);
    s_.background = brush;
    Record([brush](QPainter& p) { p.setBackground(brush); });
  }
  void setBackgroundMode(Qt::BGMode mode) {
    if (!recording_) return real_.setBackgroundMode(mode);
    s_.bgMode = mode;
    Record([mode](QPainter& p) { p.setBackgroundMode(mode); });
  }
  template <class... A>
  void setBrushOrigin(const A&... a) {
    if (!recording_) return real_.setBrushOrigin(a...);
    s_.brushOrigin = QPointF(a...);
    Record([a...](QPainter& p) { p.setBrushOrigin(a...); });
  }
  void setCompositionMode(QPainter::CompositionMode mode);
  void setTransform(const QTransform& t) {
    if (!recording_) return real_.setTransform(t);
    s_.transform = t;
    Record([t](QPainter& p) { p.setTransform(t); });
  }
  template <class... A>
  void translate(const A&... a) {
    if (!recording_) return real_.translate(a...);
    const QPointF d(a...);
    s_.transform.translate(d.x(), d.y());
    Record([a...](QPainter& p) { p.translate(a...); });
  }
  void save();
  void restore();
  void drawGlyphRun(const QPointF& at, const QGlyphRun& run);
  // The rectangles are copied into the record.
  void drawRects(const QRectF* rects, int n) {
    if (!recording_) return real_.drawRects(rects, n);
    Record(
        [r = QVarLengthArray<QRectF, 4>(rects, rects + n)](QPainter& p) { p.drawRects(r.constData(), (int)r.size()); });
  }
// Calls that change nothing the getters answer go through as they are.
#define PF_PAINTER_CALL(name)                      \
  template <class... A>                            \
  void name(const A&... a) {                       \
    if (!recording_) return real_.name(a...);      \
    Record([a...](QPainter& p) { p.name(a...); }); \
  }
  PF_PAINTER_CALL(setRenderHint)
  PF_PAINTER_CALL(setClipRegion)
  PF_PAINTER_CALL(setClipRect)
  PF_PAINTER_CALL(setClipping)
  PF_PAINTER_CALL(fillRect)
  PF_PAINTER_CALL(drawLine)
  PF_PAINTER_CALL(drawPolyline)
  PF_PAINTER_CALL(drawPolygon)
  PF_PAINTER_CALL(drawRect)
  PF_PAINTER_CALL(drawRoundedRect)
  PF_PAINTER_CALL(drawEllipse)
  PF_PAINTER_CALL(drawPath)
  PF_PAINTER_CALL(strokePath)
  // An image is kept as a copy sharing its pixels (Qt copies those of one
  // being painted on), as the file's engine keeps it.
  PF_PAINTER_CALL(drawImage)
#undef PF_PAINTER_CALL

 private:
  struct State {
    QPen pen;
    QBrush background;
    Qt::BGMode bgMode = Qt::TransparentMode;
    QPointF brushOrigin;
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    QTransform transform;
    // The QPainter's brush, shared with it, while brushKnown.
    QBrush brush;
    bool brushKnown = false;
  };
  static bool SameData(const QBrush& a, const QBrush& b) {
    return const_cast<QBrush&>(a).data_ptr().get() == const_cast<QBrush&>(b).data_ptr().get();
  }
  template <class F>
  void Record(F&& f) {
    if (!page_) page_ = NewPageRecord();
    page_->Add(std::forward<F>(f));
  }
  PaintPage* NewPageRecord();
  void ReadState();   // the state from the QPainter
  void StopWriter();  // hands over what is recorded and joins the writer

  QPainter real_;
  bool recording_ = false;
  bool held_ = false;
  State s_;
  std::vector<State> saved_;
  // What the engine accepts as composition modes (QPainter drops the rest).
  bool rasterOps_ = false, blendModes_ = false, porterDuff_ = false;
  std::unique_ptr<PageWriter> writer_;
  PaintPage* page_ = nullptr;  // being recorded; the writer's
};

}  // namespace pfgdi
