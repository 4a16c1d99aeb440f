-- A module found through require("demo.greeting") as the asset demo/greeting.lua.
local M = {}

function M.hello(name)
  return "hello, " .. name .. ", from a required module"
end

return M
