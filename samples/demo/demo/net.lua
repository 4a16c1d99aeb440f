-- The demo's talk with the game server (samples/server): connect, log in, send a few messages,
-- print the server's echoes, disconnect. The address comes from BRASK_DEMO_SERVER
-- ("host:port", set by scripts/run-demo); without it, or without a server there, the demo plays
-- offline. Everything happens in the callbacks that NetworkManager.Process calls each frame.
local M = {}

local Brask = CS.Wexa.Brask
local LOGIN, CREATE, PING, CHAT = 1001, 1002, 1003, 2001
local TIME_LIMIT = 5 -- seconds the demo waits for the server before it gives up
local CHAT_LINES = {"hello, server", "how are you?", "bye for now"}

local STATUS_NAMES = {"ConnectSuccess", "SocketIsNull", "Disconnected", "ConnectError", "ReceiveError", "SendError",
  "DataInvalid"}

local nm
local address
local phase = "off" -- off, connecting, login, chat, done
local waitingFor = 0
local since = 0

local function now() return CS.Engine.Time.realtimeSinceStartup end

local function finish(text)
  phase = "done"
  nm:CloseSocket()
  print("net: " .. text)
end

local function send(id, body)
  local cseq = nm:Send(id, body)
  print(string.format("net: sent message %d (cseq %d): %s", id, cseq, body))
end

local function onStatus(code)
  local name = STATUS_NAMES[code] or tostring(code)
  if phase == "connecting" then
    if code == 1 then
      print("net: connected to " .. address)
      phase, waitingFor, since = "login", 1, now()
      send(LOGIN, "player=demo")
    else
      phase = "done"
      print(string.format("net: no game server at %s (%s); playing offline", address, name))
    end
  elseif phase == "login" or phase == "chat" then
    finish(string.format("connection lost (%s)", name))
  end
end

local function onData(id, cseq, sseq, body)
  print(string.format("net: echo of message %d (cseq %d, sseq %d): %s", id, cseq, sseq, body or ""))
  if phase == "login" and id == LOGIN then
    print("net: logged in")
    phase, waitingFor, since = "chat", #CHAT_LINES, now()
    for _, line in ipairs(CHAT_LINES) do send(CHAT, line) end
  elseif phase == "chat" and id == CHAT then
    waitingFor = waitingFor - 1
    if waitingFor == 0 then finish("all echoes received; disconnected") end
  end
end

function M.start()
  local given = os.getenv("BRASK_DEMO_SERVER")
  local host, port = (given or ""):match("^([^:]+):(%d+)$")
  if not host then
    phase = "done"
    if given then print("net: BRASK_DEMO_SERVER is not host:port ('" .. given .. "'); playing offline")
    else print("net: no game server given (BRASK_DEMO_SERVER is not set); playing offline") end
    return
  end
  address = host .. ":" .. port
  nm = Brask.MonoSingleton(Brask.NetworkManager).instance
  Brask.NetworkManager.UpdateSpecialProtoId(LOGIN, CREATE, PING)
  nm:SetDataCallback(onData)
  phase, since = "connecting", now()
  print("net: connecting to " .. address)
  nm:Connect(host, math.tointeger(tonumber(port)), onStatus)
end

-- Called every frame: gives up on a server that stays silent.
function M.update()
  if (phase == "connecting" or phase == "login" or phase == "chat") and now() - since > TIME_LIMIT then
    if phase == "connecting" then
      phase = "done"
      nm:CloseSocket()
      print(string.format("net: no game server at %s (no answer in %d s); playing offline", address, TIME_LIMIT))
    else
      finish(string.format("the server did not answer in %d s; disconnected", TIME_LIMIT))
    end
  end
end

-- True while the exchange is still going on.
function M.busy() return phase ~= "off" and phase ~= "done" end

function M.onQuit()
  if M.busy() then print("net: the game ended before the exchange with " .. address .. " finished") end
end

return M
