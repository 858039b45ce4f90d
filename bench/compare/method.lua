-- 1,000 objects of one class, then a number of rounds: every object's method bump(1), which
-- reads two of its fields and writes one (n = n + by * scale).
local rounds = 1000 -- size
local Counter = {}
Counter.__index = Counter
function Counter:bump(by)
  self.n = self.n + by * self.scale
end
local list = {}
for i = 1, 1000 do list[i] = setmetatable({n = 0, scale = 1}, Counter) end
for round = 1, rounds do
  for _, o in ipairs(list) do o:bump(1) end
end
print(list[1].n)
