-- The demo's hot update from samples/update-server: check the server's integrity list, download
-- what changed, install it into the update folder and print every event. The files take effect
-- at the next start. The address comes from BRASK_DEMO_UPDATE ("http://127.0.0.1:PORT", set by
-- scripts/run-demo); without it the demo skips the update.
local M = {}

local U = CS.Wexa.Brask.AssetUpdateManager
local EVENTS = {[1] = "compared", [2] = "file downloaded", [3] = "all downloaded", [4] = "installed",
  [101] = "remote list not fetched", [102] = "download failed", [103] = "install failed", [104] = "no local list"}
local state = "off" -- off, checking, done
local retries = 0

local function onEvent(code)
  print(string.format("update: event %d (%s)", code, EVENTS[code] or "?"))
  if code == 1 then
    print(string.format("update: %d files to download (%d bytes), %d already downloaded", U.downloadCount, U.size,
      #U.downloadKeys))
    U.StartUpdate()
  elseif code == 2 then
    print(string.format("update: %d of %d files", U.downloadSuccessCount, U.downloadCount))
  elseif code == 4 then
    print("update: installed; the new files load at the next start")
    state = "done"
  elseif code == 102 and retries < 2 then
    retries = retries + 1
    print("update: " .. U.errMessage .. "; retrying")
    U.RetryDownload()
  elseif code >= 101 then
    print("update: stopped: " .. U.errMessage)
    state = "done"
  end
end

function M.start()
  local base = os.getenv("BRASK_DEMO_UPDATE")
  if not base or base == "" then
    print("update: no update server given (BRASK_DEMO_UPDATE is not set)")
    return
  end
  state = "checking"
  U.eventCallback = onEvent
  print("update: checking " .. base)
  U.CheckUpdate(base)
end

function M.busy() return state == "checking" end

return M
