#pragma once
// Reports of one job run to the webhook URL of the settings: one HTTP GET each for "start",
// "end" and "error", sent on the calling thread; a failed request is never the caller's problem.
// windows.h first: it names SetComputerName as a macro, which must mean the same here as in
// every file that calls it.
#include <windows.h>

#include <memory>
#include <string>

#include "Quorvel.Interfaces.Commands.h"

// One report, filled through chained setters and sent by Execute.
class IWebhook {
public:
  virtual ~IWebhook() = default;
  virtual std::shared_ptr<IWebhook> SetUrl(const std::wstring& WebhookUrl) = 0;
  virtual std::shared_ptr<IWebhook> SetEventId(int32_t EventId) = 0;
  virtual std::shared_ptr<IWebhook> SetId(const std::wstring& Identifier) = 0;
  virtual std::shared_ptr<IWebhook> SetAction(const std::wstring& Action) = 0;
  virtual std::shared_ptr<IWebhook> SetResultCode(int32_t ResultCode) = 0;
  virtual std::shared_ptr<IWebhook> SetComputerName(const std::wstring& ComputerName) = 0;
  // Sends the GET and waits for the answer, a few seconds at most; every failure is dropped.
  virtual void Execute() = 0;
};

class TWebhook : public IWebhook, public std::enable_shared_from_this<TWebhook> {
public:
  std::shared_ptr<IWebhook> SetUrl(const std::wstring& WebhookUrl) override;
  std::shared_ptr<IWebhook> SetEventId(int32_t EventId) override;
  std::shared_ptr<IWebhook> SetId(const std::wstring& Identifier) override;
  std::shared_ptr<IWebhook> SetAction(const std::wstring& Action) override;
  std::shared_ptr<IWebhook> SetResultCode(int32_t ResultCode) override;
  std::shared_ptr<IWebhook> SetComputerName(const std::wstring& ComputerName) override;
  void Execute() override;

private:
  std::wstring FUrl;
  std::wstring FIdentifier;
  std::wstring FAction;
  int32_t FResultCode = 0;
  int32_t FEventId = 0;
  std::wstring FComputerName;
};

// The reports of one run: "start" once, then one "end" or one "error". A manager released
// while its run is open reports error 1223 (cancelled). With an empty URL nothing is sent.
class TWebhookManager : public IWebhookManager {
public:
  enum class TWebhookState { initialized, started, error, finished };

  // Draws the run number and reads the computer name; raises EOSError when that fails.
  TWebhookManager(const std::wstring& WebhookUrl, const std::wstring& ApplicationId);
  ~TWebhookManager() override;

  void ReportStart() override;
  void ReportEnd() override;
  void ReportError(int32_t ErrorCode) override;

private:
  std::shared_ptr<IWebhook> PrepareReport();

  TWebhookState FState = TWebhookState::initialized;
  std::wstring FUrl;
  std::wstring FComputerName;
  std::wstring FIdentifier;
  int32_t FEventId = 0;
};

// The program's end step: every run whose "start" went out and whose "end" or "error" did not
// is reported cancelled (error 1223) now, before anything is released, so that no manager's
// release sends a request while the program is being taken down.
void ReportUnfinishedRuns();

struct WebhookFactory {
  static std::shared_ptr<IWebhookManager> GetInstance(const std::wstring& WebhookUrl,
                                                      const std::wstring& ApplicationId);
};

// How long a report may take at most, in milliseconds, whatever the server does: name
// resolution, connection, every redirect and the wait for the answer all fit in it.
inline constexpr unsigned WebhookDeadlineMs = 5000;
// How many redirects a report follows within its deadline.
inline constexpr int WebhookMaxRedirects = 5;
