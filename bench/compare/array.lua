-- Fill an array of rows * 1,000 elements from index 1 upward and sum it.
local n = 1000 * 1000 -- size (rows)
local a = {}
for i = 1, n do a[i] = i - 1 end
local sum = 0
for i = 1, n do sum = sum + a[i] end
print(string.format("%.0f", sum))
