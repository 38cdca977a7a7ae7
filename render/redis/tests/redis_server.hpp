/*
 * Runs a private redis-server for one test. free_port gets an unused loopback port; the
 * constructor makes a temporary folder, spawns the binary named by MORLIX_REDIS_SERVER on that
 * port and folder, and waits for PING to answer. The destructor stops and reaps the process, then
 * deletes the folder.
 */
#pragma once
// A redis-server of the test's own: a free loopback port, a temporary folder, stopped and
// removed when the test ends.
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../src/redis_client.hpp"

extern char** environ;

namespace morlix::render::redis::testing {

// Port 0, left by value-init, makes the kernel choose a free port; getsockname reads it back
// before the socket closes.
inline int free_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

class RedisServer {
 public:
  RedisServer() : port_(free_port()) {
    char pattern[] = "/tmp/morlix-redis-test-XXXXXX";
    folder_ = mkdtemp(pattern);
    const std::string port = std::to_string(port_);
    // --save "" turns off snapshots and --appendonly yes keeps an append-only file, both inside
    // the temporary folder.
    std::vector<std::string> words = {MORLIX_REDIS_SERVER,
                                      "--port",
                                      port,
                                      "--bind",
                                      "127.0.0.1",
                                      "--dir",
                                      folder_,
                                      "--appendonly",
                                      "yes",
                                      "--save",
                                      "",
                                      "--logfile",
                                      folder_ + "/redis.log"};
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ);
    RedisClient client(endpoint());
    // Up to 200 PINGs 25 ms apart, about 5 s, returning at the first reply.
    for (int i = 0; i < 200; ++i) {
      if (client.command({"PING"})) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }
  // Only a spawned pid is signalled, as pid_ starts at -1; waitpid reaps the process before its
  // folder goes.
  ~RedisServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::filesystem::remove_all(folder_);
  }
  // A copy would signal the same process and remove the same folder twice.
  RedisServer(const RedisServer&) = delete;
  RedisServer& operator=(const RedisServer&) = delete;

  RedisEndpoint endpoint() const { return RedisEndpoint{"127.0.0.1", port_, 0, {}, {}}; }

 private:
  int port_;
  std::string folder_;
  pid_t pid_ = -1;
};

}  // namespace morlix::render::redis::testing
