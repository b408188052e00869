#pragma once
// The text of the temporary batch file that runs a post-exit script, and the parameters
// that hand it to the command interpreter.
#include <string>

#include "Quorvel.Exceptions.h"

// "@echo off", every script line, then an empty line; UTF-8 without byte-order mark, each
// line ended by CR LF.
std::string BatchFileContent(const TStrings& scriptLines);

// Whether the interpreter could put a variable's value into a command holding the name: it
// expands %name% even inside quotes, while a single "%" has no partner and stays. ("!" acts
// only under delayed expansion, which "/c" without "/v" leaves off.)
bool InterpreterWouldExpand(const std::wstring& name);

// "/c" and the batch file's name quoted so that the interpreter runs that file and nothing
// else, whatever the folder's name holds ("&", "^", brackets and separators stay literal):
// the whole command sits in an extra pair of quotes, which the interpreter strips. A name
// the interpreter would expand, or with a double quote or a control character, is refused
// with EArgumentException.
std::wstring BatchFileParameters(const std::wstring& batchFileName);
