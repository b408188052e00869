#include "Quorvel.Exceptions.h"

#include "TextConv.h"

Exception::Exception(std::wstring message) : FMessage(std::move(message)), FNarrow(WideToUtf8(FMessage)) {}

EArgumentNullException::EArgumentNullException(const std::wstring& parameterName)
    : Exception(L"Value cannot be null: " + parameterName), FParameterName(parameterName) {}
