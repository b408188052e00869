#pragma once
// A GNU gettext catalogue (.mo) read from memory: either byte order, every offset and length
// checked against the size, and the header must declare UTF-8, because the texts are decoded
// as UTF-8 and any other character set would come out garbled.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Quorvel.Exceptions.h"

class EMoFileError : public Exception {
public:
  using Exception::Exception;
  // The error for bytes that are not a catalogue.
  static EMoFileError Invalid(const std::wstring& path) {
    return EMoFileError(L"This file is not a valid GNU gettext mo file: " + path);
  }
};

class TMoFile {
public:
  // `path` only names the catalogue in error messages. Raises EMoFileError.
  TMoFile(std::string_view bytes, const std::wstring& path);

  // The translation of a message id that is the same text character for character, or none
  // (also for an entry whose translation is empty).
  std::optional<std::wstring> Find(const std::wstring& msgid) const;
  size_t Count() const { return FEntries.size(); }

private:
  std::unordered_map<std::wstring, std::wstring> FEntries;
};
