/*
 * Starts a job service and an HTTP front over it on a port the system picks, then runs the front's
 * loop on its own thread so tests can reach it through an httplib client. The service is built
 * first, the front gets a reference to it, and the port is bound before the thread starts, so
 * `port()` is valid once the constructor returns.
 */
#pragma once
// A render service with its HTTP front on a free loopback port, for tests.
#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

#include "morlix/render/core/job_service.hpp"
#include "morlix/render/http/http_front.hpp"

namespace morlix::render::testing {

class TestServer {
 public:
  TestServer(core::JobServiceOptions options, core::WorkerStagesFactory stages,
             http::HttpOptions http_options = {}) {
    auto made = core::JobService::start(std::move(options), std::move(stages));
    if (!made) throw std::runtime_error(made.error().detail);
    service_ = std::move(*made);
    // Zero makes the system choose a free port, whatever port the caller's options held.
    http_options.port = 0;
    front_ = std::make_unique<http::HttpFront>(*service_, http_options);
    const auto port = front_->bind();
    if (!port) throw std::runtime_error(port.error().detail);
    port_ = *port;
    thread_ = std::thread([this] { front_->run(); });
  }
  // The front is stopped before the join, or the join would wait on a loop that never ends.
  ~TestServer() {
    front_->stop();
    thread_.join();
  }
  // The thread captures `this`, so a copied or moved object would leave it pointing at the wrong
  // server.
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(120, 0);
    return c;
  }
  int port() const { return port_; }
  core::JobService& service() { return *service_; }
  const http::HttpFront& front() const { return *front_; }

 private:
  // Declared before `front_` so it is destroyed after it, since the front holds a reference to the
  // service.
  std::unique_ptr<core::JobService> service_;
  std::unique_ptr<http::HttpFront> front_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace morlix::render::testing
