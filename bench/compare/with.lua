-- 1,000 objects, then 1,000 times: every object's n += 1.
local list = {}
for i = 1, 1000 do list[i] = {n = 0} end
for round = 1, 1000 do
  for _, o in ipairs(list) do o.n = o.n + 1 end
end
print(list[1].n)
