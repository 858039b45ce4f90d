-- s = s .. "x" a size of times (100,000 unless resized), from an empty string.
local s = ""
local i = 0
while i < 100000 do -- size
  s = s .. "x"
  i = i + 1
end
print(s)
