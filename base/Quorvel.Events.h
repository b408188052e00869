/*
 * Pairs each event interface with a concrete class that fixes its data at construction. The icon
 * and balloon events carry one index each. The start and cancel events carry no data, so their
 * type alone is the message. Virtual destructors let an event be destroyed through its interface.
 */
#pragma once
// The events that travel over the event bus between the job run, the tray window and the
// countdown window.

class IChangeIconEvent {
public:
  virtual ~IChangeIconEvent() = default;
  virtual int GetIconIndex() const = 0;
};

class IDisplayBalloonEvent {
public:
  virtual ~IDisplayBalloonEvent() = default;
  virtual int GetMessageIndex() const = 0;
};

class IStartExecutionEvent {
public:
  virtual ~IStartExecutionEvent() = default;
};

class ICancelExecutionEvent {
public:
  virtual ~ICancelExecutionEvent() = default;
};

class TChangeIconEvent : public IChangeIconEvent {
public:
  explicit TChangeIconEvent(int IconIndex) : FIconIndex(IconIndex) {}
  int GetIconIndex() const override { return FIconIndex; }

private:
  int FIconIndex;
};

class TDisplayBalloonEvent : public IDisplayBalloonEvent {
public:
  explicit TDisplayBalloonEvent(int MessageIndex) : FMessageIndex(MessageIndex) {}
  int GetMessageIndex() const override { return FMessageIndex; }

private:
  int FMessageIndex;
};

class TStartExecutionEvent : public IStartExecutionEvent {};
class TCancelExecutionEvent : public ICancelExecutionEvent {};
