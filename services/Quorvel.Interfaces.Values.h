#pragma once
// The tagged value of settings and switches, and the dictionary of saved window positions.
#include <cstdint>
#include <map>
#include <string>
#include <variant>

// A tagged value: empty, Boolean, 32-bit integer, text or unsigned 32-bit integer (the kind
// the process-handle exit waiter insists on).
using Variant = std::variant<std::monostate, bool, int32_t, std::wstring, uint32_t>;

using TStringDictionary = std::map<std::wstring, std::wstring>;

// Generic choice between two values that the caller has computed.
template <class T>
struct IfThen {
  static T Get(bool Condition, const T& WhenTrue, const T& WhenFalse) { return Condition ? WhenTrue : WhenFalse; }
};
