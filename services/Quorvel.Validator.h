#pragma once
// A small rule engine that checks the values of one job configuration and returns the
// messages of the rules that fail.
#include <map>

#include "Quorvel.Interfaces.Configuration.h"

class TValidationContext : public IValidationContext {
public:
  // A key may be added once; adding it again raises and keeps the first value.
  void Add(const std::wstring& Key, const std::wstring& Value) override;
  // Empty text for a key that was never added.
  std::wstring GetValue(const std::wstring& Key) override;

private:
  std::map<std::wstring, std::wstring> FData;
};

// Base of the rules that examine the value of one key.
class TKeyValidationRule : public IValidationRule {
public:
  explicit TKeyValidationRule(const std::wstring& Key) : FKey(Key) {}

protected:
  std::wstring FKey;
};

// Passes on an empty value or the name of an existing file.
class TFileExistsValidationRule : public TKeyValidationRule {
public:
  using TKeyValidationRule::TKeyValidationRule;
  std::wstring Validate(const std::shared_ptr<IValidationContext>& Context) override;
};

// Passes on an empty value or the name of an existing directory.
class TDirectoryExistsValidationRule : public TKeyValidationRule {
public:
  using TKeyValidationRule::TKeyValidationRule;
  std::wstring Validate(const std::shared_ptr<IValidationContext>& Context) override;
};

// Passes when the value holds more than line feeds, carriage returns, tabs and spaces.
class TStringNotEmptyValidationRule : public TKeyValidationRule {
public:
  using TKeyValidationRule::TKeyValidationRule;
  std::wstring Validate(const std::shared_ptr<IValidationContext>& Context) override;
};

// Fails only on a whole number greater than the maximum (one beyond 32 bits counts as greater);
// other text is not this rule's business.
class TIntegerAtMostValidationRule : public TKeyValidationRule {
public:
  TIntegerAtMostValidationRule(const std::wstring& Key, int32_t Maximum) : TKeyValidationRule(Key), FMaximum(Maximum) {}
  std::wstring Validate(const std::shared_ptr<IValidationContext>& Context) override;

private:
  int32_t FMaximum;
};

// Passes when the value equals one of the permitted values exactly.
class TStringIsInListValidationRule : public TKeyValidationRule {
public:
  TStringIsInListValidationRule(const std::wstring& Key, std::vector<std::wstring> allowed)
      : TKeyValidationRule(Key), FAllowed(std::move(allowed)) {}
  std::wstring Validate(const std::shared_ptr<IValidationContext>& Context) override;

private:
  std::vector<std::wstring> FAllowed;
};

// The refusal of a delay that the countdown cannot hold, in the words of the configuration's
// check, or of one below the range of a 32-bit number, which no delay field holds; empty for any
// other text, one that is no integer included. The editor, the settings window and the settings
// file refuse such a delay alike.
std::wstring DelayOutOfRangeMessage(const std::wstring& Key, const std::wstring& Text);

class TValidator : public IValidator {
public:
  void AddRule(const std::shared_ptr<IValidationRule>& Rule) override;
  // One message per failing rule, in the order the rules were added.
  TStrings Validate(const std::shared_ptr<IValidationContext>& Context) override;

private:
  std::vector<std::shared_ptr<IValidationRule>> FValidationRules;
};
