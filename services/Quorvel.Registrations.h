#pragma once
#include <functional>

#include "Container.h"

// Wires every service of the system into the container, then the program's own windows when it
// names them, and builds the container.
void RegisterContainer(TContainer& container, const std::function<void(TContainer&)>& registerWindows = {});
