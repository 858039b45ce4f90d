-- Counting to a size (10,000,000 unless resized) on a field of an object (a table), as on an instance variable.
local self = {}
self.i = 0
while self.i < 10000000 do self.i = self.i + 1 end -- size
print(self.i)
