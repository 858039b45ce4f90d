-- Counting to a size (10,000,000 unless resized) on a local.
local i = 0
while i < 10000000 do i = i + 1 end -- size
print(i)
