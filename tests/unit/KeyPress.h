#pragma once
// Keys typed into the focused control as the keyboard delivers them: posted to the thread and
// dispatched through the application's loop, with Shift held when asked.
#include <windows.h>

#include "MessagePump.h"

inline void SetShiftHeld(bool held) {
  BYTE state[256];
  ::GetKeyboardState(state);
  state[VK_SHIFT] = held ? 0x80 : 0;
  ::SetKeyboardState(state);
}

// Presses and releases `key` in the control that has the focus.
inline void PressKey(WPARAM key, bool shift = false) {
  SetShiftHeld(shift);
  const HWND focus = ::GetFocus();
  ::PostMessageW(focus, WM_KEYDOWN, key, 1);
  ::PostMessageW(focus, WM_KEYUP, key, 0xC0000001);
  PumpFor(50);
  SetShiftHeld(false);
}
