#pragma once
// The photo's steps on the Redis road, each whole on the server like the job scripts. The
// photo's bytes, mask and silhouette go in and out with plain commands; the scripts only look
// at, renew or move their keys.
//
// Keys of one photo: its hash (status, verdict, error, code, deliveries), its bytes, its mask
// (grey PNG) and its silhouette preview (PNG), all expiring together.
#include <string_view>

namespace morlix::render::redis::photo_scripts {

// The photo's state, its keys' time renewed; nothing when it is unknown or its bytes expired.
// KEYS: hash, bytes, mask, silhouette   ARGV: ttl ms
// -> {status, verdict, error, code} | nil
inline constexpr std::string_view kTouch = R"lua(
if redis.call('EXISTS', KEYS[1]) == 0 or redis.call('EXISTS', KEYS[2]) == 0 then return nil end
for i = 1, 4 do redis.call('PEXPIRE', KEYS[i], ARGV[1]) end
local s = redis.call('HMGET', KEYS[1], 'status', 'verdict', 'error', 'code')
return {s[1] or 'PENDING', s[2] or '', s[3] or '', s[4] or ''}
)lua";

// Queues the cut-out of a photo whose bytes were just stored, unless somebody did already.
// KEYS: hash, bytes, stream   ARGV: ttl ms, photo id, pending cap, group
// -> 1 queued, 0 known already, -1 the bytes are not there, -2 too many cut-outs waiting
inline constexpr std::string_view kSubmit = R"lua(
if redis.call('EXISTS', KEYS[1]) == 1 then return 0 end
if redis.call('EXISTS', KEYS[2]) == 0 then return -1 end
local waiting = redis.call('XLEN', KEYS[3])
local ok, summary = pcall(redis.call, 'XPENDING', KEYS[3], ARGV[4])
if ok then waiting = waiting - summary[1] end
if waiting >= tonumber(ARGV[3]) then return -2 end
redis.call('HSET', KEYS[1], 'status', 'PENDING', 'deliveries', 0)
redis.call('PEXPIRE', KEYS[1], ARGV[1])
redis.call('PEXPIRE', KEYS[2], ARGV[1])
redis.call('XADD', KEYS[3], '*', 'photo', ARGV[2])
return 1
)lua";

// A worker takes a delivered cut-out task.
// KEYS: stream, hash, bytes   ARGV: entry, group, max deliveries, ttl ms, exhausted detail, code
// -> 'run' | 'gone' | 'exhausted'
inline constexpr std::string_view kTake = R"lua(
local function drop()
  redis.call('XACK', KEYS[1], ARGV[2], ARGV[1])
  redis.call('XDEL', KEYS[1], ARGV[1])
end
local status = redis.call('HGET', KEYS[2], 'status')
if status ~= 'PENDING' or redis.call('EXISTS', KEYS[3]) == 0 then
  drop()
  return 'gone'
end
local n = redis.call('HINCRBY', KEYS[2], 'deliveries', 1)
if n > tonumber(ARGV[3]) then
  redis.call('HSET', KEYS[2], 'status', 'FAILED', 'error', ARGV[5], 'code', ARGV[6])
  drop()
  return 'exhausted'
end
redis.call('PEXPIRE', KEYS[2], ARGV[4])
redis.call('PEXPIRE', KEYS[3], ARGV[4])
return 'run'
)lua";

// The cut-out's outcome. A worker's task entry must still be its own. An entry of '' is a
// job's own cut-out: it is kept for the photo's next jobs unless another outcome came first,
// and a photo nobody had sent ahead takes the job's photo as its bytes. The mask and
// silhouette were uploaded under the worker's keys and are moved into place here.
// KEYS: stream, hash, bytes, mask, silhouette, mask upload, silhouette upload, job photo
// ARGV: entry, group, consumer, ttl ms, status (READY|FAILED), verdict, error, code
// -> 1 done, 0 somebody else's outcome stands, -1 the task is no longer ours
inline constexpr std::string_view kFinish = R"lua(
local function discard() redis.call('DEL', KEYS[6], KEYS[7]) end
if ARGV[1] ~= '' then
  local p = redis.call('XPENDING', KEYS[1], ARGV[2], ARGV[1], ARGV[1], 1)
  if #p == 0 or p[1][2] ~= ARGV[3] then
    discard()
    return -1
  end
  redis.call('XACK', KEYS[1], ARGV[2], ARGV[1])
  redis.call('XDEL', KEYS[1], ARGV[1])
elseif redis.call('EXISTS', KEYS[2]) == 0 then
  if redis.call('EXISTS', KEYS[8]) == 0 then
    discard()
    return 0
  end
  redis.call('COPY', KEYS[8], KEYS[3], 'REPLACE')
  redis.call('HSET', KEYS[2], 'status', 'PENDING', 'deliveries', 0)
end
local status = redis.call('HGET', KEYS[2], 'status')
if status == 'READY' or status == 'FAILED' or redis.call('EXISTS', KEYS[3]) == 0 then
  discard()
  return 0
end
if ARGV[5] == 'READY' then
  if redis.call('EXISTS', KEYS[6]) == 0 or redis.call('EXISTS', KEYS[7]) == 0 then
    discard()
    return 0
  end
  redis.call('RENAME', KEYS[6], KEYS[4])
  redis.call('RENAME', KEYS[7], KEYS[5])
  redis.call('HSET', KEYS[2], 'status', 'READY', 'verdict', ARGV[6])
else
  discard()
  redis.call('HSET', KEYS[2], 'status', 'FAILED', 'error', ARGV[7], 'code', ARGV[8])
end
for i = 2, 5 do redis.call('PEXPIRE', KEYS[i], ARGV[4]) end
return 1
)lua";

// A job naming a photo takes a copy of its bytes as the job's own photo, so the job renders
// whatever happens to the photo's keys meanwhile.
// KEYS: hash, bytes, mask, silhouette, job photo   ARGV: ttl ms, job photo ttl ms
// -> 1 copied, 0 the photo is unknown or expired
inline constexpr std::string_view kCopyForJob = R"lua(
if redis.call('EXISTS', KEYS[1]) == 0 or redis.call('EXISTS', KEYS[2]) == 0 then return 0 end
for i = 1, 4 do redis.call('PEXPIRE', KEYS[i], ARGV[1]) end
redis.call('COPY', KEYS[2], KEYS[5], 'REPLACE')
redis.call('PEXPIRE', KEYS[5], ARGV[2])
return 1
)lua";

}  // namespace morlix::render::redis::photo_scripts
