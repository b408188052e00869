/*
 * Reads the process's command-line switches and checks how they are combined. TCommandLine parses
 * the arguments once, in its constructor, and keeps each switch's value under its name, which
 * GetParameter looks up. TCommandLineValidator reads the values back by those names through
 * ICommandLine. It turns the first forbidden combination it finds into a translated message.
 */
#include "Quorvel.CommandLine.h"

#include <shellapi.h>

#include "Format.h"
#include "GnuGetText.h"
#include "Quorvel.Countdown.h"
#include "Win32.h"

// Element 0, the program's own name, is skipped; when the system cannot split the command line, no
// arguments are returned.
std::vector<std::wstring> ProcessArguments() {
  int count = 0;
  const TUniqueLocalMemory<wchar_t*> elements(::CommandLineToArgvW(::GetCommandLineW(), &count));
  std::vector<std::wstring> arguments;
  if (!elements) return arguments;
  for (int i = 1; i < count; ++i) arguments.emplace_back(elements.Get()[i]);
  return arguments;
}

TCommandLine::TCommandLine(std::shared_ptr<IUtility> Utility) : TCommandLine(std::move(Utility), ProcessArguments()) {}

TCommandLine::TCommandLine(std::shared_ptr<IUtility> Utility, const std::vector<std::wstring>& arguments)
    : FUtility(std::move(Utility)) {
  CheckNotNull(FUtility, L"Utility");
  FValues = ParseSwitches(arguments);
  // These names are the only ones GetParameter knows; each value keeps the type ParseSwitches gave
  // it, which callers read with std::get.
  FParameterBag = {
      {L"config", FValues.config},     {L"exec", FValues.exec},       {L"delay", FValues.delay},
      {L"password", FValues.password}, {L"monitor", FValues.monitor}, {L"localconfig", FValues.localconfig},
      {L"show", FValues.show},
  };
}

// A linear search by exact, case-sensitive name; an unknown name raises Exception instead of
// returning a default.
Variant TCommandLine::GetParameter(const std::wstring& ParameterName) {
  for (const auto& [name, value] : FParameterBag)
    if (name == ParameterName) return value;
  throw Exception(Format(L"Parameter %s not found in command line parser implementation.", {ParameterName}));
}

void TCommandLine::ShowUsage() {
  const std::wstring lineBreak = L"\n\r";
  const std::pair<const wchar_t*, const wchar_t*> switches[] = {
      {L"/config - ", L"Open the configuration form"},
      {L"/localconfig - ", L"The configuration file is expected in the current directory"},
      {L"/exec:<AppId> - ", L"Start and execute configuration with name <AppId>"},
      {L"/monitor - ", L"Activates the monitoring of the connection of external drives"},
      {L"/password:<string> - ", L"This password must match in the .quorvel.yaml file on a monitored backup disk"},
      {L"/delay:<Sec> - ", L"Overwrites the configured delay in seconds"},
  };
  std::wstring text = Tr(L"The command line options are incorrect:") + lineBreak + lineBreak;
  // The switch literals stay untranslated; only their descriptions go through Tr.
  for (const auto& [literal, description] : switches) text += literal + Tr(description) + lineBreak;
  text += lineBreak;
  text +=
      Tr(L"The /exec and /monitor options are mutually exclusive. If both options are specified, /exec:<AppId> has "
         L"priority.");
  FUtility->MessageBoxS(nullptr, text, Tr(L"Error!"), MB_OK);
}

// Monitoring needs both the switch and a password that passes the complexity check; a /monitor
// without such a password reads as false.
bool TCommandLine::IsMonitoring() { return FValues.monitor && FUtility->CheckPasswordComplexity(FValues.password); }

TCommandLineValidator::TCommandLineValidator(std::shared_ptr<ICommandLine> CommandLine,
                                             std::shared_ptr<IUtility> Utility)
    : FCommandLine(std::move(CommandLine)), FUtility(std::move(Utility)) {
  CheckNotNull(FCommandLine, L"CommandLine");
  CheckNotNull(FUtility, L"Utility");
}

// The checks run in this order and the first that fails gives the message: /monitor /exec:A
// without a password reports the two switches as exclusive, not the missing password.
std::wstring TCommandLineValidator::GetCommandLineErrorString() {
  const bool monitor = std::get<bool>(FCommandLine->GetParameter(L"monitor"));
  const bool config = std::get<bool>(FCommandLine->GetParameter(L"config"));
  const std::wstring exec = std::get<std::wstring>(FCommandLine->GetParameter(L"exec"));
  const std::wstring password = std::get<std::wstring>(FCommandLine->GetParameter(L"password"));
  if (monitor && !exec.empty())
    return Tr(
        L"The /exec and /monitor options are mutually exclusive. If both options are specified, /exec:<AppId> has "
        L"priority.");
  if (monitor && password.empty()) return Tr(L"The monitoring function needs a password, none given");
  if (monitor && !FUtility->CheckPasswordComplexity(password))
    return Tr(L"Passwords need 6 characters with at least one lowercase and uppercase letter and one digit.");
  if (config && !exec.empty()) return Tr(L"You cannot use the /exec: parameter along with /config");
  // Refused rather than cut short by the countdown, which holds no longer delay.
  if (std::get<int32_t>(FCommandLine->GetParameter(L"delay")) > MaxDelaySeconds)
    return Format(Tr(L"The /delay option must not be greater than %d seconds."), {MaxDelaySeconds});
  // An empty text means the switches are acceptable; the default delay of -1 passes the delay
  // check.
  return L"";
}

void TCommandLineValidator::ReportCommandLineError() {
  // The message is computed again from the current values, so it matches what
  // GetCommandLineErrorString reports.
  FUtility->MessageBoxS(nullptr, GetCommandLineErrorString(), Tr(L"Quorvel"), MB_OK);
}
