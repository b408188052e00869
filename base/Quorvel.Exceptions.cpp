/*
 * Builds the exception messages, and recovers a display text from any captured exception by
 * rethrowing it and catching it by type.
 */
#include "Quorvel.Exceptions.h"

#include "TextConv.h"

// The UTF-8 copy is made once here, so what() can return a pointer that lives as long as the
// exception.
Exception::Exception(std::wstring message) : FMessage(std::move(message)), FNarrow(WideToUtf8(FMessage)) {}

EArgumentNullException::EArgumentNullException(const std::wstring& parameterName)
    : Exception(L"Value cannot be null: " + parameterName), FParameterName(parameterName) {}

std::wstring ExceptionMessage(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return Utf8ToWide(e.what());
  } catch (...) {
    return L"Unknown exception";
  }
}
