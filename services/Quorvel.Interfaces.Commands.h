#pragma once
// The two ways a run begins, and the webhook reports of a run.
#include <cstdint>
#include <functional>
#include <string>

class IWebhookManager {
public:
  virtual ~IWebhookManager() = default;
  virtual void ReportStart() = 0;
  virtual void ReportEnd() = 0;
  virtual void ReportError(int32_t ErrorCode) = 0;
};

class IExecCommand {
public:
  virtual ~IExecCommand() = default;
  // Runs a message loop: the messages of the load and of the job's start.
  virtual void Run() = 0;
  virtual std::wstring GetExeFileFromConfig() = 0;
  virtual int32_t GetSecondsRunning() = 0;
};

class IMonitorCommand {
public:
  virtual ~IMonitorCommand() = default;
  // Handles one drive arrival: `Ended` is called once the drive's batch has ended and its
  // message has been answered, or at once when the drive is refused; not when Run raises. One
  // drive at a time. Runs the message loops of the drive's messages and its question.
  virtual void Run(wchar_t DriveLetter, std::function<void()> Ended) = 0;
};
