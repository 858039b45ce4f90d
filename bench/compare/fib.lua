-- Recursive fib(n) through global function calls.
local n = 27 -- size
function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
print(fib(n))
