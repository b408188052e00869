#pragma once
#include "Container.h"

// The launcher's windows, for RegisterContainer: the tray window, the settings window, the
// configuration editor and the countdown before a job's script.
void RegisterLauncherWindows(TContainer& container);
