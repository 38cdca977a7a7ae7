#pragma once
// Connections for the API node's request threads: each borrows one for a request and gives it
// back, so no connection is ever used by two threads at once.
#include <memory>
#include <mutex>
#include <vector>

#include "redis_client.hpp"

namespace morlix::render::redis {

class ClientPool {
 public:
  explicit ClientPool(RedisEndpoint endpoint, ClientTimeouts timeouts = {})
      : endpoint_(std::move(endpoint)), timeouts_(timeouts) {}

  class Lease {
   public:
    Lease(ClientPool& pool, std::unique_ptr<RedisClient> client)
        : pool_(pool), client_(std::move(client)) {}
    ~Lease() { pool_.give_back(std::move(client_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    RedisClient* operator->() { return client_.get(); }
    RedisClient& operator*() { return *client_; }

   private:
    ClientPool& pool_;
    std::unique_ptr<RedisClient> client_;
  };

  Lease borrow() {
    {
      const std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        auto client = std::move(idle_.back());
        idle_.pop_back();
        return Lease(*this, std::move(client));
      }
    }
    return Lease(*this, std::make_unique<RedisClient>(endpoint_, timeouts_));
  }

 private:
  void give_back(std::unique_ptr<RedisClient> client) {
    // A broken connection is not kept: the next borrower opens a fresh one.
    if (!client || !client->connected()) return;
    const std::lock_guard lock(mutex_);
    idle_.push_back(std::move(client));
  }

  RedisEndpoint endpoint_;
  ClientTimeouts timeouts_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<RedisClient>> idle_;
};

}  // namespace morlix::render::redis
