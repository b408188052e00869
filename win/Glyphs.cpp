#include "Glyphs.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

namespace {

// Each glyph is drawn in a design square of this many units, four times larger than wanted;
// averaging every four by four pixels gives the soft edges GDI itself does not draw.
constexpr int Design = 64;
constexpr int Oversample = 4;

// The place of a pixel in a row-by-row buffer `width` pixels wide.
size_t PixelIndex(int row, int column, int width) {
  return static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(column);
}
constexpr int ButtonStates = 6;   // PBS_NORMAL to PBS_STYLUSHOT
constexpr int DisabledState = 3;  // PBS_DISABLED - 1
constexpr COLORREF None = CLR_NONE;

const COLORREF Ink = RGB(70, 70, 70);
const COLORREF Paper = RGB(255, 255, 255);
const COLORREF Fold = RGB(214, 214, 214);
const COLORREF FolderBack = RGB(222, 166, 42);
const COLORREF FolderFront = RGB(250, 206, 92);
const COLORREF FolderEdge = RGB(160, 110, 20);
const COLORREF Blue = RGB(43, 108, 176);
const COLORREF DarkBlue = RGB(22, 60, 110);
const COLORREF Green = RGB(46, 160, 67);
const COLORREF DarkGreen = RGB(24, 100, 40);
const COLORREF Red = RGB(200, 40, 40);

TUniquePen CreateLinePen(COLORREF line, int width) {
  if (line == None) return {};
  const LOGBRUSH brush{BS_SOLID, line, 0};
  return TUniquePen(::ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND, static_cast<DWORD>(width),
                                   &brush, 0, nullptr));
}

// Fills and outlines a shape; None leaves out the fill or the outline.
class TShapeStyle {
public:
  TShapeStyle(HDC dc, COLORREF fill, COLORREF line, int width)
      : FBrush(fill != None ? ::CreateSolidBrush(fill) : nullptr),
        FPen(CreateLinePen(line, width)),
        FBrushSelection(dc, FBrush ? static_cast<HGDIOBJ>(FBrush.Get()) : ::GetStockObject(NULL_BRUSH)),
        FPenSelection(dc, FPen ? static_cast<HGDIOBJ>(FPen.Get()) : ::GetStockObject(NULL_PEN)) {}

private:
  // Declared before their selections, so that they are selected out before they are deleted.
  TUniqueBrush FBrush;
  TUniquePen FPen;
  TSelectedObject FBrushSelection;
  TSelectedObject FPenSelection;
};

void Shape(HDC dc, std::initializer_list<POINT> points, COLORREF fill, COLORREF line = None, int width = 0) {
  const TShapeStyle style(dc, fill, line, width);
  const std::vector<POINT> corners(points);
  ::Polygon(dc, corners.data(), static_cast<int>(corners.size()));
}

void Box(HDC dc, int left, int top, int right, int bottom, COLORREF fill, COLORREF line = None, int width = 0) {
  Shape(dc, {{left, top}, {right, top}, {right, bottom}, {left, bottom}}, fill, line, width);
}

void Round(HDC dc, int left, int top, int right, int bottom, COLORREF fill, COLORREF line = None, int width = 0) {
  const TShapeStyle style(dc, fill, line, width);
  ::Ellipse(dc, left, top, right, bottom);
}

void Stroke(HDC dc, std::initializer_list<POINT> points, COLORREF line, int width) {
  const TShapeStyle style(dc, None, line, width);
  const std::vector<POINT> corners(points);
  ::Polyline(dc, corners.data(), static_cast<int>(corners.size()));
}

void Sheet(HDC dc) {
  Shape(dc, {{12, 4}, {40, 4}, {52, 16}, {52, 60}, {12, 60}}, Paper, Ink, 3);
  Shape(dc, {{40, 4}, {40, 16}, {52, 16}}, Fold, Ink, 3);
}

void TextFile(HDC dc) {
  Sheet(dc);
  for (const int y : {26, 35, 44, 52}) Stroke(dc, {{20, y}, {y == 52 ? 34 : 44, y}}, Blue, 4);
}

void FolderBody(HDC dc) {
  Shape(dc, {{4, 12}, {22, 12}, {28, 18}, {58, 18}, {58, 54}, {4, 54}}, FolderBack, FolderEdge, 3);
}

void Folder(HDC dc) {
  FolderBody(dc);
  Box(dc, 4, 24, 58, 54, FolderFront, FolderEdge, 3);
}

void OpenFolder(HDC dc) {
  FolderBody(dc);
  Shape(dc, {{14, 28}, {62, 28}, {52, 54}, {4, 54}}, FolderFront, FolderEdge, 3);
}

void Save(HDC dc) {
  Shape(dc, {{6, 6}, {50, 6}, {58, 14}, {58, 58}, {6, 58}}, Blue, DarkBlue, 3);
  Box(dc, 16, 6, 46, 26, Paper, DarkBlue, 2);
  Box(dc, 36, 10, 42, 22, DarkBlue);
  Box(dc, 16, 38, 48, 58, RGB(210, 220, 235), DarkBlue, 2);
}

void Reload(HDC dc) {
  // Seven eighths of a circle, counter-clockwise from the upper right to the right, ending in an
  // arrow head that points on round it.
  {
    const TShapeStyle style(dc, None, Green, 8);
    ::Arc(dc, 10, 10, 54, 54, 50, 14, 54, 32);
  }
  Shape(dc, {{54, 14}, {44, 32}, {62, 32}}, Green, Green, 2);
}

void Run(HDC dc) { Shape(dc, {{16, 8}, {56, 32}, {16, 56}}, Green, DarkGreen, 3); }

void Skip(HDC dc) {
  Shape(dc, {{8, 10}, {40, 32}, {8, 54}}, Blue, DarkBlue, 3);
  Box(dc, 44, 10, 54, 54, Blue, DarkBlue, 3);
}

void Delete(HDC dc) {
  Stroke(dc, {{14, 14}, {50, 50}}, Red, 11);
  Stroke(dc, {{50, 14}, {14, 50}}, Red, 11);
}

void Edit(HDC dc) {
  Shape(dc, {{14, 42}, {42, 14}, {50, 22}, {22, 50}}, RGB(240, 176, 48), RGB(150, 100, 20), 3);
  Shape(dc, {{42, 14}, {48, 8}, {56, 16}, {50, 22}}, RGB(230, 120, 140), RGB(150, 100, 20), 3);
  Shape(dc, {{14, 42}, {22, 50}, {8, 56}}, RGB(245, 220, 180), RGB(150, 100, 20), 3);
  Shape(dc, {{8, 56}, {10, 50}, {14, 54}}, Ink);
}

// A disk stack with a circular arrow on a white disc at the lower right, in a square of 100.
void Backup(HDC dc) {
  const COLORREF body = Blue;
  const COLORREF lid = RGB(96, 156, 222);
  Round(dc, 10, 62, 70, 84, body, DarkBlue, 2);
  Box(dc, 11, 19, 69, 73, body);
  Stroke(dc, {{10, 19}, {10, 73}}, DarkBlue, 2);
  Stroke(dc, {{70, 19}, {70, 73}}, DarkBlue, 2);
  for (const int band : {36, 54}) {
    const TShapeStyle style(dc, None, DarkBlue, 2);
    ::Arc(dc, 10, band - 11, 70, band + 11, 10, band, 70, band);
  }
  Round(dc, 10, 8, 70, 30, lid, DarkBlue, 2);
  Round(dc, 49, 49, 100, 100, Paper);
  {
    const TShapeStyle style(dc, None, Green, 6);
    ::Arc(dc, 56, 56, 92, 92, 74, 56, 92, 74);
  }
  Shape(dc, {{83, 76}, {100, 76}, {91, 63}}, Green);
}

int DesignSize(TGlyph glyph) { return glyph == TGlyph::Backup ? 100 : Design; }

void Draw(HDC dc, TGlyph glyph) {
  switch (glyph) {
    case TGlyph::None: break;
    case TGlyph::Sheet: Sheet(dc); break;
    case TGlyph::OpenFolder: OpenFolder(dc); break;
    case TGlyph::Save: Save(dc); break;
    case TGlyph::Browse: Folder(dc); break;
    case TGlyph::TextFile: TextFile(dc); break;
    case TGlyph::Reload: Reload(dc); break;
    case TGlyph::Run: Run(dc); break;
    case TGlyph::Skip: Skip(dc); break;
    case TGlyph::Delete: Delete(dc); break;
    case TGlyph::Edit: Edit(dc); break;
    case TGlyph::Backup: Backup(dc); break;
  }
}

// A 32-bit top-down DIB section of width x height; `bits` receives its pixels (BGRA).
TUniqueBitmap CreatePixels(int width, int height, uint32_t*& bits) {
  BITMAPINFO format{};
  format.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB};
  void* pixels = nullptr;
  TUniqueBitmap bitmap(::CreateDIBSection(nullptr, &format, DIB_RGB_COLORS, &pixels, nullptr, 0));
  if (!bitmap) RaiseLastOSError(L"CreateDIBSection");
  bits = static_cast<uint32_t*>(pixels);
  return bitmap;
}

// The glyph drawn large on one background colour.
std::vector<uint32_t> DrawLarge(TGlyph glyph, int large, COLORREF background) {
  uint32_t* bits = nullptr;
  const TUniqueBitmap bitmap = CreatePixels(large, large, bits);
  const TUniqueMemoryDC dc(::CreateCompatibleDC(nullptr));
  if (!dc) RaiseLastOSError(L"CreateCompatibleDC");
  const TSelectedObject selection(dc.Get(), bitmap.Get());
  const TUniqueBrush fill(::CreateSolidBrush(background));
  const RECT all{0, 0, large, large};
  ::FillRect(dc.Get(), &all, fill.Get());
  ::SetGraphicsMode(dc.Get(), GM_ADVANCED);
  const float scale = static_cast<float>(large) / static_cast<float>(DesignSize(glyph));
  const XFORM transform{scale, 0, 0, scale, 0, 0};
  ::SetWorldTransform(dc.Get(), &transform);
  Draw(dc.Get(), glyph);
  ::GdiFlush();
  return std::vector<uint32_t>(bits, bits + PixelIndex(large, 0, large));
}

// Straight (not premultiplied) BGRA pixels of the glyph at `size`: drawn on black and on white,
// a pixel's coverage is what the two drawings differ by, its colour what it shows on black.
std::vector<uint32_t> Render(TGlyph glyph, int size, bool greyed) {
  const int large = size * Oversample;
  const std::vector<uint32_t> onBlack = DrawLarge(glyph, large, RGB(0, 0, 0));
  const std::vector<uint32_t> onWhite = DrawLarge(glyph, large, RGB(255, 255, 255));
  std::vector<uint32_t> result(PixelIndex(size, 0, size));
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      int sum[4] = {};  // premultiplied blue, green, red; coverage
      for (int dy = 0; dy < Oversample; ++dy)
        for (int dx = 0; dx < Oversample; ++dx) {
          const size_t at = PixelIndex(y * Oversample + dy, x * Oversample + dx, large);
          const uint32_t black = onBlack[at];
          const uint32_t white = onWhite[at];
          for (int channel = 0; channel < 3; ++channel)
            sum[channel] += static_cast<int>((black >> (8 * channel)) & 0xffu);
          sum[3] += 255 - static_cast<int>(((white >> 8) & 0xff) - ((black >> 8) & 0xff));
        }
      constexpr int Samples = Oversample * Oversample;
      const int alpha = std::clamp(sum[3] / Samples, 0, 255);
      int colour[3] = {};
      for (int channel = 0; channel < 3; ++channel)
        colour[channel] = alpha ? std::min(255, sum[channel] / Samples * 255 / alpha) : 0;
      int shownAlpha = alpha;
      if (greyed) {
        // Lighter grey at half strength, as Windows shows a disabled control's picture.
        const int grey = (colour[2] * 30 + colour[1] * 59 + colour[0] * 11) / 100;
        for (int& channel : colour) channel = 96 + grey * 5 / 8;
        shownAlpha = alpha / 2;
      }
      result[PixelIndex(y, x, size)] = static_cast<uint32_t>(shownAlpha) << 24 |
                                       static_cast<uint32_t>(colour[2]) << 16 | static_cast<uint32_t>(colour[1]) << 8 |
                                       static_cast<uint32_t>(colour[0]);
    }
  return result;
}

}  // namespace

TUniqueIcon CreateGlyphIcon(TGlyph glyph, int size, bool greyed) {
  size = std::max(size, 1);
  const std::vector<uint32_t> pixels = Render(glyph, size, greyed);
  uint32_t* bits = nullptr;
  const TUniqueBitmap colour = CreatePixels(size, size, bits);
  std::copy(pixels.begin(), pixels.end(), bits);
  // The alpha channel decides; the mask only has to exist.
  const TUniqueBitmap mask(::CreateBitmap(size, size, 1, 1, nullptr));
  ICONINFO info{TRUE, 0, 0, mask.Get(), colour.Get()};
  TUniqueIcon icon(::CreateIconIndirect(&info));
  if (!icon) RaiseLastOSError(L"CreateIconIndirect");
  return icon;
}

TUniqueImageList CreateButtonGlyphs(TGlyph glyph, int size) {
  size = std::max(size, 1);
  TUniqueImageList list(::ImageList_Create(size, size, ILC_COLOR32, ButtonStates, 0));
  if (!list) RaiseLastOSError(L"ImageList_Create");
  const TUniqueIcon normal = CreateGlyphIcon(glyph, size);
  const TUniqueIcon greyed = CreateGlyphIcon(glyph, size, true);
  for (int state = 0; state < ButtonStates; ++state)
    ::ImageList_ReplaceIcon(list.Get(), -1, state == DisabledState ? greyed.Get() : normal.Get());
  return list;
}

HIMAGELIST SharedButtonGlyphs(TGlyph glyph, int size) {
  static std::map<std::pair<TGlyph, int>, TUniqueImageList> lists;
  TUniqueImageList& list = lists[{glyph, size}];
  if (!list) list = CreateButtonGlyphs(glyph, size);
  return list.Get();
}
