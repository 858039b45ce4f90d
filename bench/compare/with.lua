-- 1,000 objects, then a number of rounds: every object's n += 1.
local rounds = 1000 -- size
local list = {}
for i = 1, 1000 do list[i] = {n = 0} end
for round = 1, rounds do
  for _, o in ipairs(list) do o.n = o.n + 1 end
end
print(list[1].n)
