#pragma once
// hiredis behind owners of ours: one connection, its replies, and reconnecting after a fault.
#include <hiredis/hiredis.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "morlix/render/redis/redis_url.hpp"
#include "morlix/render/result.hpp"

namespace morlix::render::redis {

// A read-only look at one element of a reply; valid while its RedisReply lives.
class ReplyView {
 public:
  explicit ReplyView(const redisReply* reply) : reply_(reply) {}
  bool is_nil() const { return reply_->type == REDIS_REPLY_NIL; }
  bool is_array() const { return reply_->type == REDIS_REPLY_ARRAY; }
  bool is_integer() const { return reply_->type == REDIS_REPLY_INTEGER; }
  bool is_text() const {
    return reply_->type == REDIS_REPLY_STRING || reply_->type == REDIS_REPLY_STATUS;
  }
  long long integer() const { return is_integer() ? reply_->integer : 0; }
  std::string_view text() const {
    return is_text() ? std::string_view(reply_->str, reply_->len) : std::string_view();
  }
  std::size_t size() const { return is_array() ? reply_->elements : 0; }
  ReplyView operator[](std::size_t i) const { return ReplyView(reply_->element[i]); }

 private:
  const redisReply* reply_;
};

struct FreeReply {
  void operator()(redisReply* reply) const { freeReplyObject(reply); }
};
using RedisReply = std::unique_ptr<redisReply, FreeReply>;

struct FreeContext {
  void operator()(redisContext* context) const { redisFree(context); }
};

struct ClientTimeouts {
  std::chrono::milliseconds connect{2000};
  std::chrono::milliseconds command{10000};  // longer than any blocking read we send
};

// One connection, opened on first use and again after any fault. Not shared between threads.
class RedisClient {
 public:
  explicit RedisClient(RedisEndpoint endpoint, ClientTimeouts timeouts = {});

  // One command in argv form, so no value is ever parsed as part of the command. Failing to
  // reach the server answers 503; an error reply from the server answers 500.
  Result<RedisReply> command(std::span<const std::string_view> args);
  Result<RedisReply> command(std::initializer_list<std::string_view> args) {
    return command(std::span<const std::string_view>(args.begin(), args.size()));
  }
  bool connected() const { return context_ != nullptr; }
  const RedisEndpoint& endpoint() const { return endpoint_; }

 private:
  Status connect();

  RedisEndpoint endpoint_;
  ClientTimeouts timeouts_;
  std::unique_ptr<redisContext, FreeContext> context_;
};

// The 503 every caller shows when the job store cannot be reached.
std::unexpected<Error> store_unreachable();
bool is_unreachable(const Error& error);
// What people see of a failed command: an outage as it is (503); a server refusal is logged in
// full and shown as a plain sentence.
std::unexpected<Error> public_store_error(const Error& error);

}  // namespace morlix::render::redis
