#pragma once
#include "Container.h"

// Wires every service of the system into the container and builds it.
void RegisterContainer(TContainer& container);
