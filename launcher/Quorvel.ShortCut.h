#pragma once
// Windows shell links (.lnk): read into a plain record, written onto the user's desktop.
#include <cstdint>
#include <memory>
#include <string>

struct TShortCutDTO {
  std::wstring Path;
  std::wstring Description;
  std::wstring WorkingDirectory;
  std::wstring Arguments;
  int32_t ShowCmd = 1;  // SW_SHOWNORMAL
  std::wstring IconFile;
  int32_t IconIndex = 0;
};

class TShortCut {
public:
  // The link's fields, or no record when no file of that name exists. Raises an error when
  // the file is no shell link or the shell's link object cannot be had.
  static std::unique_ptr<TShortCutDTO> Load(const std::wstring& FileName);
  // Writes the link FileName (a bare ".lnk" file name) into the user's desktop folder; true
  // when it was stored. Data.Description and Data.ShowCmd are not used: the link says who
  // created it and opens a normal window.
  static bool Save(const std::wstring& FileName, const TShortCutDTO& Data);
  // The same into another folder (tests).
  static bool SaveTo(const std::wstring& LinkFolder, const std::wstring& FileName, const TShortCutDTO& Data);

private:
  static std::wstring GetDesktopDirectory();
};
