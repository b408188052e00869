/*
 * Implements the validation context, a map from key to value text, plus rules that each read one
 * key's value and return empty text on a pass or a translated message on a failure. The validator
 * runs its rules over one context and collects the messages. DelayOutOfRangeMessage builds a
 * one-key context so it can reuse the integer rule and add a check for the low end.
 */
#include "Quorvel.Validator.h"

#include <algorithm>
#include <limits>

#include "FileIO.h"
#include "Format.h"
#include "GnuGetText.h"
#include "Quorvel.Countdown.h"
#include "Quorvel.TextRules.h"
#include "Yaml.h"

void TValidationContext::Add(const std::wstring& Key, const std::wstring& Value) {
  // emplace never overwrites, so a false second means the key was already present. This message is
  // not translated.
  if (!FData.emplace(Key, Value).second) throw Exception(Format(L"Duplicates not allowed: %s", {Key}));
}

std::wstring TValidationContext::GetValue(const std::wstring& Key) {
  const auto found = FData.find(Key);
  // Because a missing key reads as empty text, the file and directory rules pass on it and the
  // not-empty rule fails on it.
  return found == FData.end() ? std::wstring() : found->second;
}

std::wstring TFileExistsValidationRule::Validate(const std::shared_ptr<IValidationContext>& Context) {
  const std::wstring value = Context->GetValue(FKey);
  if (value.empty() || FileExists(value)) return {};
  return Format(Tr(L"The file \"%s\" in the configuration variable %s does not exist."), {value, FKey});
}

std::wstring TDirectoryExistsValidationRule::Validate(const std::shared_ptr<IValidationContext>& Context) {
  const std::wstring value = Context->GetValue(FKey);
  if (value.empty() || DirectoryExists(value)) return {};
  return Format(Tr(L"The directory \"%s\" in the configuration variable %s does not exist."), {value, FKey});
}

std::wstring TStringNotEmptyValidationRule::Validate(const std::shared_ptr<IValidationContext>& Context) {
  const std::wstring value = Context->GetValue(FKey);
  // Example: " \t" fails, while " x " passes on the x.
  if (value.find_first_not_of(L"\n\r\t ") != std::wstring::npos) return {};
  return Format(Tr(L"The configuration variable \"%s\" must not be empty."), {FKey});
}

std::wstring TIntegerAtMostValidationRule::Validate(const std::shared_ptr<IValidationContext>& Context) {
  // Text that is not an integer yields no value and passes.
  const auto value = YamlTextToInteger(Context->GetValue(FKey));
  if (!value || *value <= FMaximum) return {};
  return Format(Tr(L"The configuration variable \"%s\" must not be greater than %d."), {FKey, FMaximum});
}

std::wstring TStringIsInListValidationRule::Validate(const std::shared_ptr<IValidationContext>& Context) {
  const std::wstring value = Context->GetValue(FKey);
  if (std::find(FAllowed.begin(), FAllowed.end(), value) != FAllowed.end()) return {};
  std::wstring joined;
  // Example: allowed values a, b and c give "a|b|c". The message does not name the key.
  for (size_t i = 0; i < FAllowed.size(); ++i) joined += (i == 0 ? L"" : L"|") + FAllowed[i];
  return Format(Tr(L"The configuration variable must be one of: [%s]"), {joined});
}

std::wstring DelayOutOfRangeMessage(const std::wstring& Key, const std::wstring& Text) {
  const auto context = std::make_shared<TValidationContext>();
  context->Add(Key, Text);
  // The too-large message wins. For example, -3000000000 passes this rule but does not fit 32
  // bits, so the next test reports it as too small.
  if (std::wstring tooLong = TIntegerAtMostValidationRule(Key, MaxDelaySeconds).Validate(context); !tooLong.empty())
    return tooLong;
  // The check above reads a number below the range as the range's lowest one.
  if (YamlTextToInteger(Text) && !TextToInt32(Text))
    return Format(Tr(L"The configuration variable \"%s\" must not be less than %d."),
                  {Key, std::numeric_limits<int32_t>::min()});
  return {};
}

void TValidator::AddRule(const std::shared_ptr<IValidationRule>& Rule) { FValidationRules.push_back(Rule); }

// Every rule runs, even after one has failed, so the caller sees all the problems at once.
TStrings TValidator::Validate(const std::shared_ptr<IValidationContext>& Context) {
  TStrings messages;
  for (const auto& rule : FValidationRules)
    if (auto message = rule->Validate(Context); !message.empty()) messages.push_back(std::move(message));
  return messages;
}
