// A session bus of the test's own: the system's bus daemon, listening in the abstract namespace
// so that it writes nothing, ended with the test.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>

namespace tidewatch::window::qt::testing {

class SessionBusDaemon {
 public:
  SessionBusDaemon() {
    static std::atomic<int> made{0};
    const std::string listen = "--address=unix:abstract=tw-test-bus-" + std::to_string(::getpid()) +
                               "-" + std::to_string(++made);
    int announced[2];
    if (::pipe2(announced, O_CLOEXEC) != 0) {
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(announced[1], 3);  // dup2 clears close-on-exec on the copy
      const int quiet = ::open("/dev/null", O_WRONLY);
      ::dup2(quiet, 2);  // it says that it may not raise its descriptor limit
      ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", listen.c_str(),
               "--print-address=3", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(announced[1]);
    char line[512];
    FILE* reading = ::fdopen(announced[0], "r");
    if (reading != nullptr && std::fgets(line, sizeof(line), reading) != nullptr) {
      address_ = line;
      address_.erase(address_.find_last_not_of('\n') + 1);
    }
    if (reading != nullptr) {
      std::fclose(reading);
    }
  }
  ~SessionBusDaemon() { End(); }
  SessionBusDaemon(const SessionBusDaemon&) = delete;
  SessionBusDaemon& operator=(const SessionBusDaemon&) = delete;

  // Empty where the daemon did not start.
  const std::string& Address() const { return address_; }
  void Stop() const { ::kill(pid_, SIGSTOP); }
  void Continue() const { ::kill(pid_, SIGCONT); }
  void End() {
    if (pid_ > 0) {
      ::kill(pid_, SIGCONT);
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

}  // namespace tidewatch::window::qt::testing
