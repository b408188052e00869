#pragma once
// The small pictures of the programs' buttons and the countdown's backup symbol, drawn in code
// at the size asked for, so that they stay sharp at every DPI.
#include <windows.h>
#include <commctrl.h>

#include "Win32.h"

enum class TGlyph {
  None,
  Sheet,       // a blank sheet: new, clear
  OpenFolder,  // open a file
  Save,        // a disk
  Browse,      // a folder: choose a file or folder
  TextFile,    // a sheet with lines: a text file, a log
  Reload,      // a circular arrow
  Run,         // a play triangle
  Skip,        // a triangle with a bar
  Delete,      // a red cross
  Edit,        // a pencil
  Backup,      // a disk stack with a circular arrow
};

// The glyph as an icon of `size` x `size` pixels with soft edges; greyed for a disabled control.
TUniqueIcon CreateGlyphIcon(TGlyph glyph, int size, bool greyed = false);

// An image list for a push button (BUTTON_IMAGELIST): one image per button state, in the order
// of the states (normal, hot, pressed, disabled, defaulted, stylus hot), the disabled one greyed.
TUniqueImageList CreateButtonGlyphs(TGlyph glyph, int size);

// The same, made once per glyph and size and kept for the program's life, so that the many
// tiles of a reload share their buttons' pictures. Main thread only.
HIMAGELIST SharedButtonGlyphs(TGlyph glyph, int size);
