#pragma once
// The exception classes of the system. Every exception carries a UTF-16 message that
// callers show to the user; what() gives it in UTF-8 for diagnostics.
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

using TStrings = std::vector<std::wstring>;

class Exception : public std::exception {
public:
  explicit Exception(std::wstring message);
  const std::wstring& Message() const noexcept { return FMessage; }
  const char* what() const noexcept override { return FNarrow.c_str(); }

private:
  std::wstring FMessage;
  std::string FNarrow;
};

// A required collaborator that is missing; names the parameter.
class EArgumentNullException : public Exception {
public:
  explicit EArgumentNullException(const std::wstring& parameterName);
  const std::wstring& ParameterName() const noexcept { return FParameterName; }

private:
  std::wstring FParameterName;
};

// An argument that holds an unusable value; the message names it.
class EArgumentException : public Exception {
public:
  using Exception::Exception;
};

class ERuvoException : public Exception {
public:
  using Exception::Exception;
};

class EConfigFileNotFound : public ERuvoException {
public:
  using ERuvoException::ERuvoException;
};

// A configuration file that exists but cannot be read or is no YAML document; the message
// says why (the system's error, the size limit, or the line and column of the fault).
class EConfigFileUnreadable : public ERuvoException {
public:
  using ERuvoException::ERuvoException;
};

// Owns the validation messages it was raised with.
class EConfigFileError : public ERuvoException {
public:
  EConfigFileError(const std::wstring& errorString, TStrings errorList)
      : ERuvoException(errorString), FErrorList(std::move(errorList)) {}
  TStrings FErrorList;
};

// A configuration file that could not be loaded at all. The load has told the user why; there
// are no validation messages, and nothing that the editor could load from it.
class EConfigFileNotLoaded : public EConfigFileError {
public:
  explicit EConfigFileNotLoaded(const std::wstring& errorString) : EConfigFileError(errorString, {}) {}
};

// Rejects a missing collaborator with the argument-null error naming it.
template <class TPointer>
void CheckNotNull(const TPointer& value, const wchar_t* parameterName) {
  if (!value) throw EArgumentNullException(parameterName);
}

// The text to show for an exception of any kind.
std::wstring ExceptionMessage(std::exception_ptr error);
