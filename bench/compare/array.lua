-- Fill a 1,000,000-element array from index 1 upward and sum it.
local a = {}
for i = 1, 1000000 do a[i] = i - 1 end
local sum = 0
for i = 1, 1000000 do sum = sum + a[i] end
print(sum)
