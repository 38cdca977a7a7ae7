#pragma once
// The job's steps as Lua scripts, so each runs whole on the server: no other client sees a
// job half-queued or half-finished. Values travel as ARGV, never inside the script text.
#include <string_view>

namespace morlix::render::redis::scripts {

// Large values (the photo, the video) never pass through a script: Lua copies every argument
// and reply, which for a few megabytes holds the single-threaded server for tens of
// milliseconds. They are written and read with plain commands, and the scripts only look at
// or move the keys that hold them.

// Queues a job whose photo the API node has just stored under its key.
// KEYS: stream, job, photo, stats
// ARGV: capacity, group, pending ttl ms, job id, name, theme, font_style, lang, format,
//       queued message, queued progress
// -> 1 queued (or already queued by an earlier try of the same submit), 0 queue full (the
//    photo is deleted), -1 the photo is not there (lost by a server restart)
inline constexpr std::string_view kSubmit = R"lua(
if redis.call('EXISTS', KEYS[2]) == 1 then return 1 end
if redis.call('EXISTS', KEYS[3]) == 0 then return -1 end
local waiting = redis.call('XLEN', KEYS[1])
local ok, summary = pcall(redis.call, 'XPENDING', KEYS[1], ARGV[2])
if ok then waiting = waiting - summary[1] end
if waiting >= tonumber(ARGV[1]) then
  redis.call('DEL', KEYS[3])
  return 0
end
redis.call('HSET', KEYS[2], 'status', 'QUEUED', 'progress', ARGV[11], 'message', ARGV[10],
  'name', ARGV[5], 'theme', ARGV[6], 'font_style', ARGV[7], 'lang', ARGV[8], 'format', ARGV[9],
  'deliveries', 0)
redis.call('PEXPIRE', KEYS[2], ARGV[3])
redis.call('PEXPIRE', KEYS[3], ARGV[3])
redis.call('XADD', KEYS[1], '*', 'job', ARGV[4])
redis.call('HINCRBY', KEYS[4], 'submitted', 1)
return 1
)lua";

// Jobs waiting for a worker: a submit looks first, so a full queue costs no upload.
// KEYS: stream   ARGV: group   -> count
inline constexpr std::string_view kWaiting = R"lua(
local waiting = redis.call('XLEN', KEYS[1])
local ok, summary = pcall(redis.call, 'XPENDING', KEYS[1], ARGV[1])
if ok then waiting = waiting - summary[1] end
return waiting
)lua";

// A worker takes a delivered entry; it reads the photo itself afterwards.
// KEYS: stream, job, photo, stats
// ARGV: entry, group, max deliveries, running ttl ms, final ttl ms, failed message,
//       exhausted detail, exhausted code
// -> {'run', name, theme, font_style, lang, format, deliveries} | {'gone'} | {'exhausted'}
inline constexpr std::string_view kTake = R"lua(
local function drop()
  redis.call('XACK', KEYS[1], ARGV[2], ARGV[1])
  redis.call('XDEL', KEYS[1], ARGV[1])
end
local status = redis.call('HGET', KEYS[2], 'status')
if not status or status == 'COMPLETED' or status == 'FAILED' then
  drop()
  redis.call('DEL', KEYS[3])
  return {'gone'}
end
local has_photo = redis.call('EXISTS', KEYS[3]) == 1
local n = redis.call('HINCRBY', KEYS[2], 'deliveries', 1)
if n > tonumber(ARGV[3]) or not has_photo then
  redis.call('HSET', KEYS[2], 'status', 'FAILED', 'message', ARGV[6], 'error', ARGV[7],
    'code', ARGV[8])
  redis.call('PEXPIRE', KEYS[2], ARGV[5])
  redis.call('DEL', KEYS[3])
  redis.call('HINCRBY', KEYS[4], 'failed', 1)
  drop()
  return {'exhausted'}
end
redis.call('PEXPIRE', KEYS[2], ARGV[4])
redis.call('PEXPIRE', KEYS[3], ARGV[4])
local c = redis.call('HMGET', KEYS[2], 'name', 'theme', 'font_style', 'lang', 'format')
return {'run', c[1] or '', c[2] or '', c[3] or '', c[4] or '', c[5] or '', tostring(n)}
)lua";

// Shared head of the scripts a running job's worker sends: is the entry still ours?
#define MORLIX_OWNS_ENTRY                                                     \
  "local p = redis.call('XPENDING', KEYS[1], ARGV[2], ARGV[1], ARGV[1], 1)\n" \
  "if #p == 0 or p[1][2] ~= ARGV[3] then return -1 end\n"

// Progress of a running job; status and progress only move forward.
// KEYS: stream, job   ARGV: entry, group, consumer, status, progress, message
// -> -1 lease lost, 1 cancel asked, 0 go on
inline constexpr std::string_view kProgress = MORLIX_OWNS_ENTRY R"lua(
local status = redis.call('HGET', KEYS[2], 'status')
if not status or status == 'COMPLETED' or status == 'FAILED' then return 1 end
if tonumber(ARGV[5]) > tonumber(redis.call('HGET', KEYS[2], 'progress') or '0') then
  redis.call('HSET', KEYS[2], 'status', ARGV[4], 'progress', ARGV[5], 'message', ARGV[6])
  redis.call('HDEL', KEYS[2], 'notice')
end
if redis.call('HGET', KEYS[2], 'cancel') == '1' then return 1 end
return 0
)lua";

// The worker still holds the job: restart the lease clock and the job's expiry.
// KEYS: stream, job, photo   ARGV: entry, group, consumer, running ttl ms
// -> -1 lease lost, 1 cancel asked, 0 go on
inline constexpr std::string_view kHeartbeat = MORLIX_OWNS_ENTRY R"lua(
redis.call('XCLAIM', KEYS[1], ARGV[2], ARGV[3], 0, ARGV[1], 'JUSTID')
redis.call('PEXPIRE', KEYS[2], ARGV[4])
redis.call('PEXPIRE', KEYS[3], ARGV[4])
local status = redis.call('HGET', KEYS[2], 'status')
if not status or status == 'FAILED' or redis.call('HGET', KEYS[2], 'cancel') == '1' then
  return 1
end
return 0
)lua";

// The end of a job, by the worker that holds it. A finished video was uploaded first under the
// worker's own upload key; this moves it into place, so nobody ever reads half a video.
// KEYS: stream, job, photo, video, stats, upload
// ARGV: entry, group, consumer, final ttl ms, outcome (COMPLETED|FAILED), message, error, code
// -> -1 lease lost, -2 the upload is not there (lost by a server restart: upload again),
//    0 the job had already ended (cancelled), 1 done
inline constexpr std::string_view kFinish = R"lua(
local p = redis.call('XPENDING', KEYS[1], ARGV[2], ARGV[1], ARGV[1], 1)
if #p == 0 or p[1][2] ~= ARGV[3] then
  redis.call('DEL', KEYS[6])
  return -1
end
if ARGV[5] == 'COMPLETED' and redis.call('EXISTS', KEYS[6]) == 0 then return -2 end
redis.call('XACK', KEYS[1], ARGV[2], ARGV[1])
redis.call('XDEL', KEYS[1], ARGV[1])
redis.call('DEL', KEYS[3])
local status = redis.call('HGET', KEYS[2], 'status')
if not status or status == 'COMPLETED' or status == 'FAILED' then
  redis.call('DEL', KEYS[6])
  return 0
end
if ARGV[5] == 'COMPLETED' then
  redis.call('RENAME', KEYS[6], KEYS[4])
  redis.call('PEXPIRE', KEYS[4], ARGV[4])
  redis.call('HSET', KEYS[2], 'status', 'COMPLETED', 'progress', 100, 'message', ARGV[6])
  redis.call('HINCRBY', KEYS[5], 'completed', 1)
else
  redis.call('DEL', KEYS[6])
  redis.call('HSET', KEYS[2], 'status', 'FAILED', 'message', ARGV[6], 'error', ARGV[7],
    'code', ARGV[8])
  redis.call('HINCRBY', KEYS[5], 'failed', 1)
end
redis.call('PEXPIRE', KEYS[2], ARGV[4])
return 1
)lua";

// A worker shutting down hands its job back at once rather than after the lease: the entry
// goes to a placeholder consumer, idle long enough for the next XAUTOCLAIM, and this delivery
// does not count against the job.
// KEYS: stream, job   ARGV: entry, group, consumer, idle ms
inline constexpr std::string_view kRelease = MORLIX_OWNS_ENTRY R"lua(
redis.call('XCLAIM', KEYS[1], ARGV[2], 'released', 0, ARGV[1], 'IDLE', ARGV[4], 'JUSTID')
if redis.call('EXISTS', KEYS[2]) == 1 then redis.call('HINCRBY', KEYS[2], 'deliveries', -1) end
return 1
)lua";

#undef MORLIX_OWNS_ENTRY

// A cancelled job fails at once; its worker, if any, stops at its next report or heartbeat.
// KEYS: job, photo, stats   ARGV: final ttl ms, failed message, detail, code
// -> 0 no such job, 1 cancelled (now or before), 2 already completed, 3 already failed
inline constexpr std::string_view kCancel = R"lua(
local job = redis.call('HMGET', KEYS[1], 'status', 'code')
if not job[1] then return 0 end
if job[1] == 'COMPLETED' then return 2 end
if job[1] == 'FAILED' then
  if job[2] == ARGV[4] then return 1 end
  return 3
end
redis.call('HSET', KEYS[1], 'cancel', '1', 'status', 'FAILED', 'message', ARGV[2],
  'error', ARGV[3], 'code', ARGV[4])
redis.call('PEXPIRE', KEYS[1], ARGV[1])
redis.call('DEL', KEYS[2])
redis.call('HINCRBY', KEYS[3], 'failed', 1)
return 1
)lua";

// KEYS: stream, workers, stats   ARGV: group, lease ms
// -> {waiting, in flight, live workers, submitted, completed, failed}
inline constexpr std::string_view kMetrics = R"lua(
local length = redis.call('XLEN', KEYS[1])
local pending = 0
local ok, summary = pcall(redis.call, 'XPENDING', KEYS[1], ARGV[1])
if ok then pending = summary[1] end
local t = redis.call('TIME')
local now = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)
local live = redis.call('ZCOUNT', KEYS[2], now - tonumber(ARGV[2]), '+inf')
local s = redis.call('HMGET', KEYS[3], 'submitted', 'completed', 'failed')
return {length - pending, pending, live, tonumber(s[1] or 0), tonumber(s[2] or 0),
  tonumber(s[3] or 0)}
)lua";

}  // namespace morlix::render::redis::scripts
