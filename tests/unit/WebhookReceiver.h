#pragma once
// A tiny HTTP receiver on 127.0.0.1 for unit tests: records the request line of every request
// and answers 200, or as a responder of the test tells, or, when silent, accepts and never
// answers. Every wait has a time-out, and a responder stops when the receiver goes.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

class TWebhookReceiver {
public:
  // Answers one request, given its request line; see Pause and Stopping for long answers.
  using TResponder = std::function<void(SOCKET client, const std::string& requestLine)>;

  explicit TWebhookReceiver(bool silent = false) : TWebhookReceiver(silent, nullptr) {}
  explicit TWebhookReceiver(TResponder responder) : TWebhookReceiver(false, std::move(responder)) {}

  TWebhookReceiver(bool silent, TResponder responder) : FSilent(silent), FResponder(std::move(responder)) {
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
    FListener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (FListener == INVALID_SOCKET || ::bind(FListener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(FListener, 8) != 0 || ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("cannot listen on 127.0.0.1");
    FPort = ntohs(address.sin_port);
    FThread = std::thread([this] { Serve(); });
  }

  ~TWebhookReceiver() {
    FStop = true;
    FThread.join();
    ::closesocket(FListener);
    ::WSACleanup();
  }

  // http://127.0.0.1:<port>
  std::wstring Url() const { return L"http://127.0.0.1:" + std::to_wstring(FPort); }

  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> lock(FMutex);
    return FRequests;
  }

  bool Stopping() const { return FStop; }

  // Sends `text`, or as much of it as can be sent before the receiver goes.
  static void Send(SOCKET client, const std::string& text) {
    ::send(client, text.data(), static_cast<int>(text.size()), 0);
  }

  // Waits up to `ms`, less when the receiver goes meanwhile.
  void Pause(int ms) const {
    for (int waited = 0; waited < ms && !FStop; waited += 50) ::Sleep(50);
  }

  // A port on 127.0.0.1 where nobody listens.
  static std::wstring UnusedUrl() {
    TWebhookReceiver probe;
    return probe.Url();
  }

private:
  // Waits up to `ms` for the socket to become readable.
  static bool Readable(SOCKET socket, int ms) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(socket, &set);
    timeval timeout{ms / 1000, (ms % 1000) * 1000};
    return ::select(0, &set, nullptr, nullptr, &timeout) == 1;
  }

  void Serve() {
    std::vector<SOCKET> held;
    while (!FStop) {
      if (!Readable(FListener, 50)) continue;
      const SOCKET client = ::accept(FListener, nullptr, nullptr);
      if (client == INVALID_SOCKET) continue;
      if (FSilent) {
        held.push_back(client);
        continue;
      }
      Answer(client);
      ::closesocket(client);
    }
    for (const SOCKET client : held) ::closesocket(client);
  }

  void Answer(SOCKET client) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && Readable(client, 5000)) {
      const int received = ::recv(client, buffer, sizeof buffer, 0);
      if (received <= 0) break;
      request.append(buffer, static_cast<size_t>(received));
    }
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FRequests.push_back(request.substr(0, request.find("\r\n")));
    }
    if (FResponder)
      FResponder(client, request.substr(0, request.find("\r\n")));
    else
      Send(client, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  }

  bool FSilent;
  TResponder FResponder;
  SOCKET FListener = INVALID_SOCKET;
  unsigned short FPort = 0;
  std::atomic<bool> FStop{false};
  std::mutex FMutex;
  std::vector<std::string> FRequests;
  std::thread FThread;
};
