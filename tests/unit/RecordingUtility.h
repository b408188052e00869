#pragma once
// The real utility, with message boxes recorded ("caption: text") instead of shown.
#include <memory>
#include <string>
#include <vector>

#include "Quorvel.UtilityFunctions.h"

class TRecordingUtility : public TUtility {
public:
  TRecordingUtility() : TUtility(std::make_shared<TErrorHandler>()) {}
  int MessageBoxS(HWND, const std::wstring& text, const std::wstring& caption, UINT) override {
    Boxes.push_back(caption + L": " + text);
    return IDOK;
  }
  std::vector<std::wstring> Boxes;
};
