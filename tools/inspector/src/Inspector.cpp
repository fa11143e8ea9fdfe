// The library's entry: its strings, dialog templates and pictures, registered
// when the library is loaded, and its inspector-page records, registered by
// InitInspector.
#include <QImage>
#include <QPainter>
#include <iterator>
#include <vector>

#include "inspector/CInspector.h"
#include "inspector/CPropertiesWnd.h"
#include "inspector/EnginePageIds.h"
#include "inspector/InspectorIds.h"
#include "inspector/InspectorPages.h"
#include "inspector/InspectorResources.h"
#include "inspector/PCsqControlChange.h"
#include "inspector/PCsqDynamic.h"
#include "inspector/PCsqEnvelope.h"
#include "inspector/PCsqFlow.h"
#include "inspector/PCsqPitchBend.h"
#include "inspector/PCsqStaffAppearance.h"
#include "inspector/PCsqSysEx.h"
#include "inspector/PCsqTempo.h"
#include "interface/controls/MCBitmap.h"
#include "interface/registry/MCPlugins.h"
#include "platform/dialogs.h"

namespace {

const char kModule[] = "Inspector";

const PfStringEntry kStrings[] = {
    {IDS_INSPECTOR, "Inspector"},
    {IDS_NOTHING_SELECTED, "Nothing Selected"},
    {IDS_MULTIPLE_SELECTION, "Multiple Selection"},
    {IDS_NO_PROPERTIES, "No Properties"},
    {IDS_PROPERTIES_TITLE, "%s Properties"},
    {IDC_ACCENT_DURATION, "Percent the note's duration is changed by the accent"},
    {IDC_ACCENT_VELOCITY, "Percent the note's velocity is changed by the accent"},
};

const DWORD kPageStyle = WS_CHILD | DS_SETFONT | DS_CONTROL;
const char kFont[] = "Liberation Sans";

const PfDialogItem kWindowItems[] = {
    {"Static", "Nothing Selected", IDC_INSPECTOR_MESSAGE, WS_VISIBLE | SS_CENTER | SS_NOPREFIX, 0, 10, 70, 180, 30},
};

const PfDialogItem kAccentItems[] = {
    {"Button", "Note Duration", -1, WS_VISIBLE | BS_GROUPBOX, 0, 7, 7, 176, 36},
    {"Edit", "", IDC_ACCENT_DURATION, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER, 0, 16, 22, 40, 13},
    {"Static", "percent of original value", -1, WS_VISIBLE, 0, 62, 24, 110, 10},
    {"Button", "Note Velocity", -1, WS_VISIBLE | BS_GROUPBOX, 0, 7, 50, 176, 36},
    {"Edit", "", IDC_ACCENT_VELOCITY, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER, 0, 16, 65, 40, 13},
    {"Static", "percent of original value", -1, WS_VISIBLE, 0, 62, 67, 110, 10},
};

const PfDialogItem kInfoItems[] = {
    {"Static", "", IDC_INFO_ICON, WS_VISIBLE | SS_ICON, 0, 7, 7, 21, 20},
    {"Static", "FILENAME", IDC_INFO_NAME, WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, 34, 9, 149, 16},
    {"Static", "", -1, WS_VISIBLE | SS_SUNKEN, 0, 7, 32, 176, 1},
    {"Static", "Path:", -1, WS_VISIBLE, 0, 7, 40, 40, 10},
    {"Static", "PATHNAME", IDC_INFO_PATH, WS_VISIBLE | SS_NOPREFIX, 0, 50, 40, 133, 28},
    {"Static", "Created:", -1, WS_VISIBLE, 0, 7, 74, 40, 10},
    {"Static", "CREATED", IDC_INFO_CREATED, WS_VISIBLE | SS_NOPREFIX, 0, 50, 74, 133, 18},
    {"Static", "Modified:", -1, WS_VISIBLE, 0, 7, 96, 40, 10},
    {"Static", "MODIFIED", IDC_INFO_MODIFIED, WS_VISIBLE | SS_NOPREFIX, 0, 50, 96, 133, 18},
    {"Static", "Accessed:", -1, WS_VISIBLE, 0, 7, 118, 40, 10},
    {"Static", "ACCESSED", IDC_INFO_ACCESSED, WS_VISIBLE | SS_NOPREFIX, 0, 50, 118, 133, 18},
};

const PfDialogTemplate kTemplates[] = {
    {IDD_INSPECTOR, WS_CHILD | DS_SETFONT, 0, 0, 0, 200, 170, "Inspector", kFont, 8, kWindowItems,
     std::size(kWindowItems), nullptr, 0},
    {IDD_PROPS_EMPTY, kPageStyle, 0, 0, 0, 190, 145, "", kFont, 8, nullptr, 0, nullptr, 0},
    {IDD_ACCENT_PAGE, kPageStyle, 0, 0, 0, 190, 93, "&Performance", kFont, 8, kAccentItems, std::size(kAccentItems),
     nullptr, 0},
    {IDD_INFO_PAGE, kPageStyle, 0, 0, 0, 190, 145, "Info", kFont, 8, kInfoItems, std::size(kInfoItems), nullptr, 0},
};

// A 32 x 32 document icon: a sheet with a folded corner, staff lines and a
// note for a native document, a keyboard strip and "MIDI" for a MIDI file.
QImage DocumentIcon(bool midi) {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QPolygonF sheet;
  sheet << QPointF(5, 1.5) << QPointF(21, 1.5) << QPointF(27, 7.5) << QPointF(27, 30.5) << QPointF(5, 30.5);
  p.setPen(QPen(QColor(60, 60, 70), 1));
  p.setBrush(QColor(250, 250, 244));
  p.drawPolygon(sheet);
  p.setBrush(QColor(210, 210, 200));
  p.drawPolygon(QPolygonF() << QPointF(21, 1.5) << QPointF(21, 7.5) << QPointF(27, 7.5));
  if (!midi) {
    p.setPen(QPen(QColor(40, 40, 60), 1));
    for (int i = 0; i < 5; ++i) p.drawLine(QPointF(8, 11.5 + i * 3), QPointF(24, 11.5 + i * 3));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 20, 90));
    p.drawEllipse(QPointF(14, 21.5), 2.6, 2);
    p.drawRect(QRectF(15.8, 12, 1.2, 9.5));
  } else {
    p.setPen(QPen(QColor(40, 40, 60), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(8.5, 15.5, 15, 11));
    for (int k = 1; k < 5; ++k) p.drawLine(QPointF(8.5 + k * 3, 15.5), QPointF(8.5 + k * 3, 26.5));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 20, 30));
    for (int k : {1, 2, 4}) p.drawRect(QRectF(7.5 + k * 3 + 1.8, 15.5, 1.6, 6.5));
    p.setPen(QColor(150, 20, 20));
    QFont font("Liberation Sans");
    font.setPixelSize(7);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(6, 5, 16, 9), Qt::AlignCenter, "MIDI");
  }
  p.end();
  return image;
}

// A packed 32-bit DIB of the picture, rows bottom up, alpha kept.
std::vector<BYTE> IconDib(const QImage& source) {
  QImage image = source.convertToFormat(QImage::Format_ARGB32);
  const int w = image.width(), h = image.height();
  std::vector<BYTE> dib(sizeof(BITMAPINFOHEADER) + (size_t)w * (size_t)h * 4, 0);
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = w;
  header.biHeight = h;
  header.biPlanes = 1;
  header.biBitCount = 32;
  header.biCompression = BI_RGB;
  header.biSizeImage = (DWORD)(w * h * 4);
  memcpy(dib.data(), &header, sizeof header);
  BYTE* bits = dib.data() + sizeof header;
  for (int y = 0; y < h; ++y) memcpy(bits + (size_t)(h - 1 - y) * (size_t)w * 4, image.constScanLine(y), (size_t)w * 4);
  return dib;
}

}  // namespace

// Drawn once a display exists (text needs the application's fonts).
void InspectorRegisterPictures() {
  static bool done = false;
  if (done) return;
  done = true;
  for (UINT id : {(UINT)IDI_NATIVE_DOCUMENT, (UINT)IDI_MIDI_DOCUMENT}) {
    const char* name = MAKEINTRESOURCE(id);
    // A picture registered under the id before (from a file, say) is kept.
    if (MCBitmapResources::Find(name)) continue;
    const std::vector<BYTE> dib = IconDib(DocumentIcon(id == IDI_MIDI_DOCUMENT));
    MCBitmapResources::Register(name, dib.data(), dib.size());
  }
}

namespace {

// The library's records, in this order; each kind's list is kept sorted by
// order with ties in registration order.
// clang-format off
CPluginInspector s_records[] = {
    CPluginInspector(44, RUNTIME_CLASS(PCPerformance), 10),
    CPluginInspector(0, RUNTIME_CLASS(PCsqAccent), 10),

    // The engine pages, in table order.
    CPluginInspector(18, RUNTIME_CLASS(PCsqControlChange), 10),
    CPluginInspector(21, RUNTIME_CLASS(PCsqDynamic), 10),
    CPluginInspector(24, RUNTIME_CLASS(PCsqFlow), 10),
    CPluginInspector(43, RUNTIME_CLASS(PCsqControlChange), 10),
    CPluginInspector(45, RUNTIME_CLASS(PCsqPitchBend), 10),
    CPluginInspector(55, RUNTIME_CLASS(PCsqStaffAppearance), 3),
    CPluginInspector(56, RUNTIME_CLASS(PCsqSysEx), 10),
    CPluginInspector(57, RUNTIME_CLASS(PCsqTempo), 10),
    CPluginInspector(22, RUNTIME_CLASS(PCsqEnvelope), 10),
    CPluginInspector(11, RUNTIME_CLASS(PCsqEnvelope), 10),
    CPluginInspector(19, RUNTIME_CLASS(PCsqEnvelope), 10),
    CPluginInspector(38, RUNTIME_CLASS(PCsqEnvelope), 10),
    CPluginInspector(46, RUNTIME_CLASS(PCsqEnvelope), 10),
    CPluginInspector(48, RUNTIME_CLASS(PCsqEnvelope), 10),
    CPluginInspector(52, RUNTIME_CLASS(PCsqEnvelope), 10),
    CPluginInspector(58, RUNTIME_CLASS(PCsqEnvelope), 10),
    // End of the engine pages.
};
// clang-format on

// Load time: the library's strings and templates join the program's.
struct Registration {
  Registration() { InspectorRegisterResources(); }
} s_registration;

}  // namespace

void InspectorRegisterResources() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterStringTable(kModule, kStrings, std::size(kStrings));
  RegisterDialogTable(kModule, kTemplates, std::size(kTemplates));
}

const PfStringEntry* InspectorStrings(size_t* count) {
  *count = std::size(kStrings);
  return kStrings;
}

const PfDialogTemplate* InspectorTemplates(size_t* count) {
  *count = std::size(kTemplates);
  return kTemplates;
}

int InitInspector() {
  InspectorRegisterResources();
  InspectorRegisterEngineResources();
  InspectorRegisterPictures();
  // Registering a record twice would put its page into the sheet twice.
  static bool registered = false;
  if (!registered) {
    registered = true;
    for (CPluginInspector& record : s_records) CPluginInspector::AddPlugin(&record);
  }
  return (int)std::size(s_records);
}
