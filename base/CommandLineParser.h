#pragma once
// Parses the program's switches: "/name", "--name" or "-name", the name in any case, a value
// after ":" or "=" (whichever comes first). Parsing stops at the first element it does not
// accept; what was accepted before keeps its value.
#include <cstdint>
#include <string>
#include <vector>

struct TSwitchValues {
  std::wstring exec;
  bool config = false;
  int32_t delay = -1;
  std::wstring password;
  bool monitor = false;
  bool localconfig = false;
  bool show = false;
};

TSwitchValues ParseSwitches(const std::vector<std::wstring>& arguments);
