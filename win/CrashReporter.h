#pragma once
// The last resort for an error nobody handled: writes "bugreport.txt" into the program's
// data folder, tells the user where it is, and ends the program.
#include <exception>
#include <string>

void InstallCrashReporter(const std::wstring& programName);
[[noreturn]] void ReportCrash(std::exception_ptr error);
