#pragma once
// A small YAML document model over libyaml: a document is loaded whole (the first document
// of the text, aliases resolved to the node they point to) or built as a mapping, looked up
// by key with the lenient conversions of the settings and configuration files, and emitted
// with one fixed set of emitter settings.
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Quorvel.Exceptions.h"

// The text is not YAML or holds no document; the message carries the parser's own words
// and position.
class EYamlError : public Exception {
public:
  using Exception::Exception;
};

enum class TYamlNodeKind { Scalar, Sequence, Mapping };

// How a scalar was written in the text; Any for a scalar built in memory.
enum class TYamlScalarStyle { Any, Plain, SingleQuoted, DoubleQuoted, Literal, Folded };

// What a number beyond the 32-bit range becomes: the nearest end of the range (a job
// configuration's value, which validation can then refuse), or its low 32 bits (the settings
// file, whose readers have always taken it so).
enum class TIntegerOverflow { Saturate, Wrap };

// Integer text: an optional sign and one or more ASCII digits, nothing else.
std::optional<int32_t> YamlTextToInteger(std::wstring_view text,
                                         TIntegerOverflow overflow = TIntegerOverflow::Saturate);
// "true" or "false" in any ASCII letter case.
std::optional<bool> YamlTextToBoolean(std::wstring_view text);

struct TYamlStore;
struct TYamlPair;

// A handle to one node of a document, or to no node at all. A missing node converts to
// every default, so look-ups can be chained without checks.
class TYamlNode {
public:
  TYamlNode() = default;

  bool IsNull() const { return !FStore; }
  bool IsScalar() const;
  bool IsMapping() const;
  bool IsSequence() const;

  std::wstring Tag() const;
  TYamlScalarStyle ScalarStyle() const;
  // The scalar's text; empty for anything else.
  std::wstring Text() const;

  // Mapping look-up: the value of the last entry whose key is a scalar equal to `key`
  // (a key written twice counts with its later value); no node when absent or not a mapping.
  TYamlNode Value(const std::wstring& key) const;
  // The same, but no node when that entry's value is written as an alias ("key: *name").
  TYamlNode ValueWrittenInPlace(const std::wstring& key) const;
  // Number of entries of a mapping or items of a sequence; 0 otherwise.
  size_t Count() const;
  TYamlNode KeyAt(size_t index) const;
  TYamlNode ValueAt(size_t index) const;
  TYamlNode ItemAt(size_t index) const;

  // A scalar's text; the default for no node, a mapping or a sequence.
  std::wstring ToString(const std::wstring& defaultValue) const;
  // A scalar in integer form (see YamlTextToInteger); the default otherwise.
  int32_t ToInteger(int32_t defaultValue, TIntegerOverflow overflow = TIntegerOverflow::Saturate) const;
  // A scalar true or false in any letter case; the default otherwise.
  bool ToBoolean(bool defaultValue) const;

  // Building (mappings of a document made in memory): sets the value of `key`, adding the
  // entry at the end when the mapping has none.
  void AddOrSetValue(const std::wstring& key, const std::wstring& text);
  void AddOrSetValue(const std::wstring& key, bool value);
  void AddOrSetValue(const std::wstring& key, int32_t value);
  // Sets `key` to a new empty mapping and returns it.
  TYamlNode AddOrSetMapping(const std::wstring& key);

private:
  friend class TYamlDocument;
  TYamlNode(std::shared_ptr<TYamlStore> store, size_t index) : FStore(std::move(store)), FIndex(index) {}
  size_t AddOrSetNode(const std::wstring& key);
  // The last entry whose key is a scalar equal to `key`; null when none or not a mapping.
  const TYamlPair* LastPair(const std::wstring& key) const;

  std::shared_ptr<TYamlStore> FStore;
  size_t FIndex = 0;
};

class TYamlDocument {
public:
  // The first document of a UTF-8 (or UTF-16 with byte-order mark) text.
  static TYamlDocument Parse(std::string_view text);
  static TYamlDocument Load(std::istream& stream);
  // A new document whose root is an empty mapping.
  static TYamlDocument CreateMapping();

  TYamlNode Root() const { return TYamlNode(FStore, 0); }

  // The document as UTF-8 text: explicit start and end markers, block style, indent 2, no
  // width limit, LF line breaks, every character outside ASCII escaped; scalars plain where
  // they can be, otherwise quoted with the non-specific tag "!".
  std::string Emit() const;

private:
  explicit TYamlDocument(std::shared_ptr<TYamlStore> store) : FStore(std::move(store)) {}
  std::shared_ptr<TYamlStore> FStore;
};
