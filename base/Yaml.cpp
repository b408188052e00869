/*
 * Loads, edits and writes YAML through libyaml. Parse turns the parser's events for the first
 * document into nodes of one TYamlStore array, with node 0 as the root; a document and the
 * TYamlNode values taken from it refer to nodes by store and index. Readers answer with an empty
 * node, a zero count or the caller's default when the kind or index does not fit, so lookups can
 * be chained without checks. AddOrSetNode appends nodes to a mapping, and Emit walks from node 0,
 * turning the nodes into libyaml events collected in a string.
 */
#include "Yaml.h"

#include <yaml.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <unordered_map>

#include "Format.h"
#include "TextConv.h"

// Nodes live in one array per document and refer to each other by index, so an alias is
// simply a second reference to the node it names: no copies, and a recursive alias is
// harmless.
struct TYamlPair {
  // Key and Value are indexes into TYamlStore::Nodes, not copies.
  size_t Key;
  size_t Value;
  // Written as "*name": the value is the anchored node, shared with its other uses.
  bool ValueIsAlias = false;
};

struct TYamlNodeData {
  // Scalar by default, so a node from AddOrSetNode starts as an empty scalar until its caller
  // fills it.
  TYamlNodeKind Kind = TYamlNodeKind::Scalar;
  std::wstring Tag;
  std::wstring Text;
  TYamlScalarStyle Style = TYamlScalarStyle::Any;
  std::vector<TYamlPair> Pairs;
  std::vector<size_t> Items;
  // Building a mapping: the first pair of each scalar key among Pairs[0, IndexedPairs), so that
  // setting n keys costs n look-ups, not n walks over every pair.
  std::unordered_map<std::wstring, size_t> KeyIndex;
  // How many of Pairs are in KeyIndex; pairs from the parser stay unindexed until the first
  // AddOrSetNode.
  size_t IndexedPairs = 0;
};

struct TYamlStore {
  std::vector<TYamlNodeData> Nodes;
};

// Accepts only an optional sign followed by at least one digit: "", "+", "1.5" and " 7" give no
// value.
std::optional<int32_t> YamlTextToInteger(std::wstring_view text, TIntegerOverflow overflow) {
  size_t position = 0;
  const bool negative = !text.empty() && text[0] == L'-';
  if (!text.empty() && (text[0] == L'-' || text[0] == L'+')) position = 1;
  if (position == text.size()) return std::nullopt;
  // Saturated: wrapped, a huge delay would turn into none at all or into some unrelated small one.
  constexpr int64_t limit = int64_t{INT32_MAX} + 1;
  int64_t saturated = 0;
  uint32_t wrapped = 0;  // unsigned: wraps modulo 2^32
  for (; position < text.size(); ++position) {
    const wchar_t c = text[position];
    if (c < L'0' || c > L'9') return std::nullopt;
    saturated = std::min(saturated * 10 + (c - L'0'), limit);
    wrapped = wrapped * 10u + static_cast<uint32_t>(c - L'0');
  }
  // Wrap keeps the low 32 bits: "3000000000" becomes -1294967296.
  if (overflow == TIntegerOverflow::Wrap) return static_cast<int32_t>(negative ? 0u - wrapped : wrapped);
  if (negative) saturated = -saturated;
  return static_cast<int32_t>(std::clamp<int64_t>(saturated, INT32_MIN, INT32_MAX));
}

std::optional<bool> YamlTextToBoolean(std::wstring_view text) {
  // Compares case-insensitively against true and false alone; "yes", "on" or "1" give no value.
  const std::wstring lower = AsciiLower(std::wstring(text));
  if (lower == L"true") return true;
  if (lower == L"false") return false;
  return std::nullopt;
}

// ---- nodes ----------------------------------------------------------------------------------

bool TYamlNode::IsScalar() const { return FStore && FStore->Nodes[FIndex].Kind == TYamlNodeKind::Scalar; }
bool TYamlNode::IsMapping() const { return FStore && FStore->Nodes[FIndex].Kind == TYamlNodeKind::Mapping; }
bool TYamlNode::IsSequence() const { return FStore && FStore->Nodes[FIndex].Kind == TYamlNodeKind::Sequence; }

std::wstring TYamlNode::Tag() const { return FStore ? FStore->Nodes[FIndex].Tag : std::wstring(); }

TYamlScalarStyle TYamlNode::ScalarStyle() const {
  return IsScalar() ? FStore->Nodes[FIndex].Style : TYamlScalarStyle::Any;
}

std::wstring TYamlNode::Text() const { return IsScalar() ? FStore->Nodes[FIndex].Text : std::wstring(); }

const TYamlPair* TYamlNode::LastPair(const std::wstring& key) const {
  if (!IsMapping()) return nullptr;
  const auto& pairs = FStore->Nodes[FIndex].Pairs;
  // Searched from the end, so of duplicate keys the last one written wins; keys that are mappings
  // or sequences never match.
  for (auto pair = pairs.rbegin(); pair != pairs.rend(); ++pair) {
    const TYamlNodeData& keyNode = FStore->Nodes[pair->Key];
    if (keyNode.Kind == TYamlNodeKind::Scalar && keyNode.Text == key) return &*pair;
  }
  return nullptr;
}

TYamlNode TYamlNode::Value(const std::wstring& key) const {
  const TYamlPair* pair = LastPair(key);
  return pair ? TYamlNode(FStore, pair->Value) : TYamlNode();
}

TYamlNode TYamlNode::ValueWrittenInPlace(const std::wstring& key) const {
  const TYamlPair* pair = LastPair(key);
  // A value written as an alias counts as absent here, though Value would return it.
  return pair && !pair->ValueIsAlias ? TYamlNode(FStore, pair->Value) : TYamlNode();
}

size_t TYamlNode::Count() const {
  if (!FStore) return 0;
  const TYamlNodeData& node = FStore->Nodes[FIndex];
  // A scalar has no items, so it counts 0.
  return node.Kind == TYamlNodeKind::Mapping ? node.Pairs.size() : node.Items.size();
}

TYamlNode TYamlNode::KeyAt(size_t index) const {
  // An out-of-range index or the wrong kind gives an empty node instead of throwing.
  if (!IsMapping() || index >= Count()) return {};
  return TYamlNode(FStore, FStore->Nodes[FIndex].Pairs[index].Key);
}

TYamlNode TYamlNode::ValueAt(size_t index) const {
  if (!IsMapping() || index >= Count()) return {};
  return TYamlNode(FStore, FStore->Nodes[FIndex].Pairs[index].Value);
}

TYamlNode TYamlNode::ItemAt(size_t index) const {
  if (!IsSequence() || index >= Count()) return {};
  return TYamlNode(FStore, FStore->Nodes[FIndex].Items[index]);
}

std::wstring TYamlNode::ToString(const std::wstring& defaultValue) const {
  return IsScalar() ? FStore->Nodes[FIndex].Text : defaultValue;
}

int32_t TYamlNode::ToInteger(int32_t defaultValue, TIntegerOverflow overflow) const {
  if (!IsScalar()) return defaultValue;
  return YamlTextToInteger(FStore->Nodes[FIndex].Text, overflow).value_or(defaultValue);
}

bool TYamlNode::ToBoolean(bool defaultValue) const {
  if (!IsScalar()) return defaultValue;
  return YamlTextToBoolean(FStore->Nodes[FIndex].Text).value_or(defaultValue);
}

// Gives the index of a new, empty scalar node that becomes the value of `key`, either replacing an
// existing pair's value or forming a new pair with a new key node.
size_t TYamlNode::AddOrSetNode(const std::wstring& key) {
  if (!IsMapping()) throw Exception(L"YAML values can only be added to a mapping");
  auto& nodes = FStore->Nodes;
  const size_t valueIndex = nodes.size();
  nodes.push_back({});
  // Taken only after the push_back above, which may reallocate the array; it stays valid until the
  // next push_back.
  TYamlNodeData& mapping = nodes[FIndex];
  // Pairs added by the parser are indexed on the first build step.
  for (; mapping.IndexedPairs < mapping.Pairs.size(); ++mapping.IndexedPairs) {
    const TYamlNodeData& keyNode = nodes[mapping.Pairs[mapping.IndexedPairs].Key];
    if (keyNode.Kind == TYamlNodeKind::Scalar) mapping.KeyIndex.try_emplace(keyNode.Text, mapping.IndexedPairs);
  }
  // Pairs.size() is the position the new pair will take if the key is not indexed yet.
  const auto [found, added] = mapping.KeyIndex.try_emplace(key, mapping.Pairs.size());
  if (!added) {
    // The old value node stays unreferenced in the array.
    mapping.Pairs[found->second] = {mapping.Pairs[found->second].Key, valueIndex};
    return valueIndex;
  }
  // The new key node is a plain scalar, which LastPair requires to find it.
  TYamlNodeData keyNode;
  keyNode.Text = key;
  const size_t keyIndex = nodes.size();
  nodes.push_back(std::move(keyNode));
  // `mapping` may have moved with the array.
  nodes[FIndex].Pairs.push_back({keyIndex, valueIndex});
  // The appended pair is already in KeyIndex, so the indexed count moves past it.
  ++nodes[FIndex].IndexedPairs;
  return valueIndex;
}

void TYamlNode::AddOrSetValue(const std::wstring& key, const std::wstring& text) {
  const size_t index = AddOrSetNode(key);
  FStore->Nodes[index].Text = text;
}

void TYamlNode::AddOrSetValue(const std::wstring& key, bool value) {
  // Booleans are stored as the text that ToBoolean reads back.
  AddOrSetValue(key, std::wstring(value ? L"true" : L"false"));
}

void TYamlNode::AddOrSetValue(const std::wstring& key, int32_t value) { AddOrSetValue(key, std::to_wstring(value)); }

TYamlNode TYamlNode::AddOrSetMapping(const std::wstring& key) {
  const size_t index = AddOrSetNode(key);
  // Replacing an existing key yields a fresh empty mapping; the old value's contents are no longer
  // reachable from this key.
  FStore->Nodes[index].Kind = TYamlNodeKind::Mapping;
  return TYamlNode(FStore, index);
}

// ---- loading --------------------------------------------------------------------------------

namespace {

// Owns one libyaml parser: a failed initialisation throws, and the destructor frees the parser,
// also when parsing throws.
class TParser {
public:
  TParser() {
    if (!yaml_parser_initialize(&FParser)) throw EYamlError(L"The YAML parser could not be initialised");
  }
  ~TParser() { yaml_parser_delete(&FParser); }
  TParser(const TParser&) = delete;
  TParser& operator=(const TParser&) = delete;
  yaml_parser_t* Get() { return &FParser; }

private:
  yaml_parser_t FParser;
};

// One event of the parser, freed when it goes.
class TEvent {
public:
  TEvent() = default;
  ~TEvent() {
    if (FParsed) yaml_event_delete(&FEvent);
  }
  TEvent(const TEvent&) = delete;
  TEvent& operator=(const TEvent&) = delete;
  // FParsed records success so that the destructor frees only an event libyaml has filled.
  bool Parse(yaml_parser_t* parser) { return FParsed = yaml_parser_parse(parser, &FEvent) != 0; }
  const yaml_event_t& Get() const { return FEvent; }

private:
  yaml_event_t FEvent{};
  bool FParsed = false;
};

std::wstring Wide(const yaml_char_t* text, size_t length) {
  // Uses the given length, so a scalar holding a NUL byte is kept whole.
  return text ? Utf8ToWide(std::string_view(reinterpret_cast<const char*>(text), length)) : std::wstring();
}

std::wstring Wide(const yaml_char_t* text) {
  return text ? Wide(text, std::char_traits<char>::length(reinterpret_cast<const char*>(text))) : std::wstring();
}

TYamlScalarStyle StyleOf(yaml_scalar_style_t style) {
  switch (style) {
    case YAML_PLAIN_SCALAR_STYLE: return TYamlScalarStyle::Plain;
    case YAML_SINGLE_QUOTED_SCALAR_STYLE: return TYamlScalarStyle::SingleQuoted;
    case YAML_DOUBLE_QUOTED_SCALAR_STYLE: return TYamlScalarStyle::DoubleQuoted;
    case YAML_LITERAL_SCALAR_STYLE: return TYamlScalarStyle::Literal;
    case YAML_FOLDED_SCALAR_STYLE: return TYamlScalarStyle::Folded;
    default: return TYamlScalarStyle::Any;
  }
}

std::wstring MarkText(const yaml_mark_t& mark) {
  // libyaml counts lines and columns from 0; the message counts from 1.
  return Format(L" (line %d, column %d)",
                {static_cast<long long>(mark.line + 1), static_cast<long long>(mark.column + 1)});
}

std::wstring ParserErrorMessage(const yaml_parser_t& parser) {
  std::wstring message = parser.problem ? Wide(reinterpret_cast<const yaml_char_t*>(parser.problem)) : L"unknown error";
  if (parser.context) message = Wide(reinterpret_cast<const yaml_char_t*>(parser.context)) + L", " + message;
  // Reads as "context, problem (line L, column C)", with "unknown error" when libyaml gives no
  // problem.
  return message + MarkText(parser.problem_mark);
}

// Far deeper than any file of the system. libyaml's scanner slows down with the square of the
// nesting depth, so a hostile file is stopped here rather than keeping the program busy.
constexpr size_t MaxParseDepth = 256;

// Builds the nodes of the first document from the parser's events; an alias becomes a
// reference to the node of its anchor.
class TDocumentBuilder {
public:
  TYamlStore Store;

  // False once the first document has ended.
  bool Add(const yaml_event_t& event) {
    switch (event.type) {
      case YAML_SCALAR_EVENT: {
        TYamlNodeData node;
        node.Text = Wide(event.data.scalar.value, event.data.scalar.length);
        node.Tag = Wide(event.data.scalar.tag);
        node.Style = StyleOf(event.data.scalar.style);
        Attach(NewNode(std::move(node), event.data.scalar.anchor));
        break;
      }
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT: {
        const bool mapping = event.type == YAML_MAPPING_START_EVENT;
        TYamlNodeData node;
        node.Kind = mapping ? TYamlNodeKind::Mapping : TYamlNodeKind::Sequence;
        node.Tag = Wide(mapping ? event.data.mapping_start.tag : event.data.sequence_start.tag);
        const size_t index =
            NewNode(std::move(node), mapping ? event.data.mapping_start.anchor : event.data.sequence_start.anchor);
        Attach(index);
        // Checked after the node is attached, so the throw comes as the 257th level opens, with
        // 256 still open.
        if (FOpen.size() >= MaxParseDepth)
          throw EYamlError(L"The YAML text is nested too deeply" + MarkText(event.start_mark));
        FOpen.push_back({index, std::nullopt});
        break;
      }
      case YAML_SEQUENCE_END_EVENT:
      // The closed node is complete; the next event attaches to its parent.
      case YAML_MAPPING_END_EVENT: FOpen.pop_back(); break;
      case YAML_ALIAS_EVENT: {
        const auto anchor = FAnchors.find(Wide(event.data.alias.anchor));
        if (anchor == FAnchors.end()) throw EYamlError(L"found undefined alias" + MarkText(event.start_mark));
        // The alias reuses the anchored node's index; the alias flag is kept only when the alias
        // is a mapping value, since Attach stores it nowhere else.
        Attach(anchor->second, true);
        break;
      }
      // Stops at the first document's end; any later documents in the text are never parsed.
      case YAML_DOCUMENT_END_EVENT: return false;
      // Reached only when the stream ends before any document has ended.
      case YAML_STREAM_END_EVENT: throw EYamlError(L"The YAML text holds no document");
      default: break;
    }
    return true;
  }

private:
  struct TOpenNode {
    size_t Index;
    // A key waits here until its value arrives, as a mapping's children alternate between key and
    // value.
    std::optional<size_t> PendingKey;
  };

  size_t NewNode(TYamlNodeData node, const yaml_char_t* anchor) {
    Store.Nodes.push_back(std::move(node));
    const size_t index = Store.Nodes.size() - 1;
    if (anchor) FAnchors[Wide(anchor)] = index;  // a later anchor of the same name wins
    return index;
  }

  void Attach(size_t index, bool alias = false) {
    // Nothing is open only for the document's first node, which lands at index 0.
    if (FOpen.empty()) return;  // the root, node 0
    TOpenNode& parent = FOpen.back();
    TYamlNodeData& node = Store.Nodes[parent.Index];
    if (node.Kind == TYamlNodeKind::Sequence) {
      node.Items.push_back(index);
    } else if (!parent.PendingKey) {
      parent.PendingKey = index;
    } else {
      node.Pairs.push_back({*parent.PendingKey, index, alias});
      parent.PendingKey.reset();
    }
  }

  std::vector<TOpenNode> FOpen;
  std::map<std::wstring, size_t> FAnchors;
};

}  // namespace

// Events are pulled one at a time; each TEvent frees its event at the end of its loop turn, also
// when the builder throws.
TYamlDocument TYamlDocument::Parse(std::string_view text) {
  TParser parser;
  yaml_parser_set_input_string(parser.Get(), reinterpret_cast<const unsigned char*>(text.data()), text.size());
  TDocumentBuilder builder;
  for (;;) {
    TEvent event;
    if (!event.Parse(parser.Get())) throw EYamlError(ParserErrorMessage(*parser.Get()));
    if (!builder.Add(event.Get())) break;
  }
  // The builder's nodes move into the store that the document shares with its nodes.
  return TYamlDocument(std::make_shared<TYamlStore>(std::move(builder.Store)));
}

TYamlDocument TYamlDocument::Load(std::istream& stream) {
  // Reads the stream to its end; a second document in it is still ignored by Parse.
  const std::string text{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
  return Parse(text);
}

// A store holding only node 0, an empty mapping, as the root for building a document from code.
TYamlDocument TYamlDocument::CreateMapping() {
  auto store = std::make_shared<TYamlStore>();
  TYamlNodeData root;
  root.Kind = TYamlNodeKind::Mapping;
  store->Nodes.push_back(std::move(root));
  return TYamlDocument(std::move(store));
}

// ---- emitting -------------------------------------------------------------------------------

namespace {

class TEmitter {
public:
  TEmitter() {
    if (!yaml_emitter_initialize(&FEmitter)) throw EYamlError(L"The YAML emitter could not be initialised");
    // libyaml writes through Write, which appends to FOutput; a width of -1 leaves long lines
    // unbroken.
    yaml_emitter_set_output(&FEmitter, &TEmitter::Write, &FOutput);
    yaml_emitter_set_encoding(&FEmitter, YAML_UTF8_ENCODING);
    yaml_emitter_set_canonical(&FEmitter, 0);
    yaml_emitter_set_indent(&FEmitter, 2);
    yaml_emitter_set_width(&FEmitter, -1);
    yaml_emitter_set_unicode(&FEmitter, 0);
    yaml_emitter_set_break(&FEmitter, YAML_LN_BREAK);
  }
  ~TEmitter() { yaml_emitter_delete(&FEmitter); }
  TEmitter(const TEmitter&) = delete;
  TEmitter& operator=(const TEmitter&) = delete;

  // Takes the event over (libyaml frees it, also on failure).
  void Emit(yaml_event_t& event, int initialized) {
    if (!initialized) throw EYamlError(L"A YAML event could not be created");
    if (!yaml_emitter_emit(&FEmitter, &event)) {
      throw EYamlError(FEmitter.problem ? Wide(reinterpret_cast<const yaml_char_t*>(FEmitter.problem))
                                        : L"The YAML text could not be emitted");
    }
  }

  void Scalar(const std::wstring& text) {
    const std::string utf8 = WideToUtf8(text);
    yaml_event_t event;
    // No anchor or tag, and YAML_ANY_SCALAR_STYLE: libyaml picks a plain or quoted style for the
    // text.
    Emit(event, yaml_scalar_event_initialize(&event, nullptr, nullptr,
                                             reinterpret_cast<yaml_char_t*>(const_cast<char*>(utf8.data())),
                                             static_cast<int>(utf8.size()), 1, 0, YAML_ANY_SCALAR_STYLE));
  }

  std::string Output() const { return FOutput; }

private:
  static int Write(void* data, unsigned char* buffer, size_t size) {
    static_cast<std::string*>(data)->append(reinterpret_cast<const char*>(buffer), size);
    // Returns 1, libyaml's sign that the write succeeded.
    return 1;
  }

  yaml_emitter_t FEmitter;
  std::string FOutput;
};

// Deeper than any file of the system; also stops a loaded document whose aliases form a loop.
constexpr int MaxEmitDepth = 64;

// Writes the node and everything under it. Loaded tags, scalar styles and aliases are not
// reproduced, so an aliased node is written out in full at each use.
void EmitNode(TEmitter& emitter, const TYamlStore& store, size_t index, int depth) {
  // Depth counts levels from the root at 0, so a node 65 levels below the root throws.
  if (depth > MaxEmitDepth) throw EYamlError(L"The YAML document is nested too deeply to be written");
  const TYamlNodeData& node = store.Nodes[index];
  yaml_event_t event;
  switch (node.Kind) {
    case TYamlNodeKind::Scalar: emitter.Scalar(node.Text); break;
    case TYamlNodeKind::Mapping:
      emitter.Emit(event, yaml_mapping_start_event_initialize(&event, nullptr, nullptr, 1, YAML_ANY_MAPPING_STYLE));
      for (const TYamlPair& pair : node.Pairs) {
        EmitNode(emitter, store, pair.Key, depth + 1);
        EmitNode(emitter, store, pair.Value, depth + 1);
      }
      emitter.Emit(event, yaml_mapping_end_event_initialize(&event));
      break;
    case TYamlNodeKind::Sequence:
      emitter.Emit(event, yaml_sequence_start_event_initialize(&event, nullptr, nullptr, 1, YAML_ANY_SEQUENCE_STYLE));
      for (const size_t item : node.Items) EmitNode(emitter, store, item, depth + 1);
      emitter.Emit(event, yaml_sequence_end_event_initialize(&event));
      break;
  }
}

}  // namespace

// libyaml needs the events in this order: stream start, document start, the node tree from the
// root, document end, stream end.
std::string TYamlDocument::Emit() const {
  TEmitter emitter;
  yaml_event_t event;
  emitter.Emit(event, yaml_stream_start_event_initialize(&event, YAML_UTF8_ENCODING));
  emitter.Emit(event, yaml_document_start_event_initialize(&event, nullptr, nullptr, nullptr, 0));
  EmitNode(emitter, *FStore, 0, 0);
  emitter.Emit(event, yaml_document_end_event_initialize(&event, 0));
  emitter.Emit(event, yaml_stream_end_event_initialize(&event));
  return emitter.Output();
}
