#pragma once
// Who is alive on the Redis road, as Lua scripts timed by the server's own clock (TIME), so no
// two machines' clocks are ever compared. A worker is alive while its heartbeat (its score in
// the workers set) is within one lease. The store's own continuity is kept too: when nobody at
// all could beat for half a lease (Redis was down, stopped or cut off, or no worker ran), every
// heartbeat looks old for a moment after it returns, so takeovers wait one more lease from then;
// a live worker renews long before that.
#include <string_view>

namespace morlix::render::redis::scripts {

#define MORLIX_NOW                 \
  "local t = redis.call('TIME')\n" \
  "local now = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)\n"

// Workers say they are alive; heartbeats older than ten leases are forgotten.
// KEYS: workers, store   ARGV: lease ms, consumer...   -> 1
inline constexpr std::string_view kBeat = MORLIX_NOW R"lua(
local lease = tonumber(ARGV[1])
local last = tonumber(redis.call('HGET', KEYS[2], 'beat') or '0')
if now - last > lease / 2 then redis.call('HSET', KEYS[2], 'back', now) end
redis.call('HSET', KEYS[2], 'beat', now)
for i = 2, #ARGV do redis.call('ZADD', KEYS[1], now, ARGV[i]) end
redis.call('ZREMRANGEBYSCORE', KEYS[1], '-inf', now - 10 * lease)
return 1
)lua";

// Shared head: `settled` is false for one lease after the store came back (see above). A look
// that finds no heartbeat for half a lease (this worker's own may not have run yet) counts as
// the store coming back.
#define MORLIX_SETTLED                                                  \
  "local last = tonumber(redis.call('HGET', KEYS[3], 'beat') or '0')\n" \
  "if now - last > tonumber(ARGV[3]) / 2 then\n"                        \
  "  redis.call('HSET', KEYS[3], 'back', now)\n"                        \
  "end\n"                                                               \
  "local back = tonumber(redis.call('HGET', KEYS[3], 'back'))\n"        \
  "local settled = now - back >= tonumber(ARGV[3])\n"                   \
  "local function silent(consumer, limit)\n"                            \
  "  local seen = redis.call('ZSCORE', KEYS[2], consumer)\n"            \
  "  return not seen or now - tonumber(seen) > limit\n"                 \
  "end\n"

// Takes over the next running job whose worker is gone: idle for a lease and its worker's
// heartbeat older than a lease. Looks at ten pending entries per call, going on from `cursor`.
// KEYS: stream, workers, store   ARGV: group, consumer, lease ms, cursor
// -> {next cursor} | {next cursor, entry id, job id}
inline constexpr std::string_view kClaim = MORLIX_NOW MORLIX_SETTLED R"lua(
if not settled then return {ARGV[4]} end
local lease = tonumber(ARGV[3])
local ok, pending = pcall(redis.call, 'XPENDING', KEYS[1], ARGV[1], 'IDLE', lease, ARGV[4], '+',
  10)
if not ok then return {'-'} end
local cursor = '-'
if #pending == 10 then cursor = '(' .. pending[10][1] end
for _, p in ipairs(pending) do
  if silent(p[2], lease) then
    local got = redis.call('XCLAIM', KEYS[1], ARGV[1], ARGV[2], lease, p[1])
    if #got > 0 and got[1] then
      local fields = got[1][2]
      for i = 1, #fields - 1, 2 do
        if fields[i] == 'job' then return {cursor, got[1][1], fields[i + 1]} end
      end
      return {cursor, got[1][1], ''}
    end
  end
end
return {cursor}
)lua";

// The live workers' look after the dead ones:
// - a running job whose worker has been silent for half a lease says so in its status (the
//   field `notice`), until its progress moves on under another worker;
// - a consumer of the group that is gone (silent for a lease) and holds nothing is removed.
// Nothing is judged for one lease after the store came back.
// KEYS: stream, workers, store   ARGV: group, job key prefix, lease ms, notice
// -> {jobs marked, consumers removed}
inline constexpr std::string_view kWatch = MORLIX_NOW MORLIX_SETTLED R"lua(
if not settled then return {0, 0} end
local lease = tonumber(ARGV[3])
local ok, pending = pcall(redis.call, 'XPENDING', KEYS[1], ARGV[1], 'IDLE', math.floor(lease / 2),
  '-', '+', 100)
if not ok then return {0, 0} end
local marked = 0
for _, p in ipairs(pending) do
  if silent(p[2], lease / 2) then
    local entry = redis.call('XRANGE', KEYS[1], p[1], p[1])
    local fields = entry[1] and entry[1][2] or {}
    for i = 1, #fields - 1, 2 do
      if fields[i] == 'job' and string.match(fields[i + 1], '^[0-9a-f]+$') then
        local job = ARGV[2] .. fields[i + 1]
        local status = redis.call('HGET', job, 'status')
        if status and status ~= 'COMPLETED' and status ~= 'FAILED'
            and redis.call('HSETNX', job, 'notice', ARGV[4]) == 1 then
          marked = marked + 1
        end
      end
    end
  end
end
local removed = 0
local consumers = redis.call('XINFO', 'CONSUMERS', KEYS[1], ARGV[1])
for _, c in ipairs(consumers) do
  local info = {}
  for i = 1, #c - 1, 2 do info[c[i]] = c[i + 1] end
  if tonumber(info['pending']) == 0 and tonumber(info['idle']) > lease
      and silent(info['name'], lease) then
    redis.call('XGROUP', 'DELCONSUMER', KEYS[1], ARGV[1], info['name'])
    removed = removed + 1
  end
end
return {marked, removed}
)lua";

#undef MORLIX_SETTLED
#undef MORLIX_NOW

}  // namespace morlix::render::redis::scripts
