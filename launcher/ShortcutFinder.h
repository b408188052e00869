#pragma once
// Whether the running process was started from a shell link, and from which one.
#include <windows.h>

#include <memory>
#include <string>

class IOriginatingShortcutFinder {
public:
  virtual ~IOriginatingShortcutFinder() = default;
  virtual bool IsRunByShortcut() = 0;
  // The full path of the link file, or empty text when the process was not started from one.
  virtual std::wstring GetShortcutFileName() = 0;
};

class TOriginatingShortcutFinder : public IOriginatingShortcutFinder {
public:
  // Captures the process's own startup information.
  TOriginatingShortcutFinder();
  // Takes the given startup information instead; its title is copied at once (tests).
  explicit TOriginatingShortcutFinder(const STARTUPINFOW& StartupInfo);

  // True when the startup information says the title is a link's name and the title is the
  // full path of a ".lnk" file.
  bool IsRunByShortcut() override;
  std::wstring GetShortcutFileName() override;

private:
  STARTUPINFOW FStartupInfo;
  // The title field's text, kept here so that the record's pointer is never followed later.
  std::wstring FTitle;
};
