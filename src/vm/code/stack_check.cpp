// The check of a bytecode buffer's operand stack (see stack_check.h): a data-flow pass over the
// prepared instructions. Each instruction is reached with one stack, whichever entry (the code's
// start, an exception handler) the path came from; a stack is a chain of entries shared by the
// stacks built on it.
#include "vm/code/stack_check.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "vm/calls/builtin_table.h"
#include "vm/code/bytecode.h"
#include "vm/code/stack_entry_kinds.h"
#include "vm/debug/vm_debug.h"
#include "vm/ops/op_handlers.h"

namespace {

using namespace stack_kinds;

constexpr int32_t kEmpty = -1;       // a stack holding nothing (a run's start)
constexpr int32_t kUnreached = -2;   // an instruction no path has reached yet
constexpr int32_t kNone = -3;        // no successor of that sort

// A throw never goes on after its call: it lands in a handler (checked as it is entered) or,
// caught nowhere, ends the runs.
constexpr char kThrow[] = "@@throw@@";
// The end of a finally block: a path from the block's handler ends there.
constexpr char kFinishFinally[] = "@@finish_finally@@";
// The start of a try block: its arguments are the offsets of its catch and finally handlers.
constexpr char kTryHook[] = "@@try_hook@@";

struct Entry {
    int32_t below;   // the entry under this one, or kEmpty
    int32_t depth;   // entries from the bottom, this one included
    int32_t bytes;   // bytes from the bottom, this one included (a record counted at its least)
    int32_t value;   // the number it holds, where known
    uint8_t kind;
    bool known;      // whether value is known: a constant pushed, perhaps converted to a value
};

int32_t IntAt(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

bool CallsBuiltinNamed(int32_t index, const char* name)
{
    return index >= 0 && index < g_BuiltinCount && std::strcmp(g_BuiltinFunctions[index].name, name) == 0;
}

// Where the paths of one instruction go: the stack each successor receives (kNone: no such
// successor), and the stack a run ends with when it ends here. after: the stack the instruction
// leaves where it goes on (a throw's call as if it returned): what it leaves of the stack it was
// reached with lies below what it took.
struct Successors {
    int32_t next = kNone;    // the instruction after it
    int32_t jump = kNone;    // its branch target
    int32_t end = kNone;     // the run ends here (a return or exit at call depth 0)
    int32_t after = kNone;
};

class Checker {
public:
    Checker(const StackCheckCode& code, char* error, size_t errorSize)
        : c_(code), error_(error), errorSize_(errorSize)
    {
        entries_.reserve(size_t(code.count) + 16);
        states_.assign(size_t(c_.count), kUnreached);
    }

    // Where the next fault is described (a kept check outlives the call that made it).
    void ReportTo(char* error, size_t errorSize)
    {
        error_ = error;
        errorSize_ = errorSize;
    }

    // Follows every path from the instruction at offset 'start', reached with stack 'stack', on
    // top of the paths already followed.
    bool Run(int32_t start, int32_t stack)
    {
        work_.clear();
        if (start >= c_.length)
            return Ends(start, stack);
        if (!Reach(start, stack))
            return false;
        while (!work_.empty()) {
            const int32_t index = work_.back();
            work_.pop_back();
            at_ = c_.offsets[index];
            Successors s;
            if (!Step(states_[size_t(index)], &s))
                return false;
            NoteLeaving(index);
            if (s.end != kNone && !Ends(at_, s.end))
                return false;
            if (s.next != kNone && !Reach(c_.offsets[index + 1], s.next))
                return false;
            if (s.jump != kNone && !Reach(Target(at_), s.jump))
                return false;
        }
        return true;
    }

    // Follows every path from an exception handler's entry: the thrown value on top of the stack
    // below the result of the call that hooked its try record.
    bool RunEntry(const StackCheckEntry& entry)
    {
        int32_t stack = kEmpty;
        if (!StackBelowCallResult(entry.from, &stack))
            return false;
        at_ = entry.target;
        if (entry.target < 0 || entry.target >= c_.length || (entry.target & 3) != 0 ||
            c_.offsets[c_.offsetMap[entry.target >> 2]] != entry.target)
            return Fail("the handler offset %d is no instruction start", entry.target);
        return Run(entry.target, Push(stack, bc::type::Variable));
    }

    // The stack the instruction at index is reached with (afterCall: below the result of the call
    // there); false when no path reaches it.
    bool StackAt(int32_t index, bool afterCall, int32_t* stack)
    {
        if (index < 0 || index >= c_.count || states_[size_t(index)] == kUnreached)
            return Fail("no checked path reaches instruction %d", index);
        if (!afterCall) {
            *stack = states_[size_t(index)];
            return true;
        }
        return StackBelowCallResult(index, stack);
    }

    const std::vector<int32_t>& ZeroExits() const { return zeroExits_; }
    const std::vector<int32_t>& Drops() const { return drops_; }

    // The stack the instruction at index leaves untouched: what lies below the entries it takes
    // (every entry, for an exit and for a return that reads none).
    bool UntouchedAt(int32_t index, int32_t* stack)
    {
        if (!StackAt(index, false, stack))
            return false;
        const uint32_t word = WordAt(c_.offsets[index]);
        if (bc::slot(word) == bc::slot_id::Exit)
            return true;
        if (bc::slot(word) == bc::slot_id::Ret) {
            if (ReadsReturn(word) && *stack != kEmpty)
                *stack = Below(*stack);
            return true;
        }
        // A call takes its arguments (and a function value's callee and "this"): the common throw.
        if (bc::slot(word) == bc::slot_id::Call) {
            int64_t taken = bc::t1(word) == bc::type::Variable ? int64_t(word & 0xFFFF) + 2
                            : bc::t1(word) == bc::type::Int && bc::has_operand(word) ? int64_t(word & 0xFFFF)
                                                                                      : 0;
            for (; taken > 0 && *stack != kEmpty; --taken)
                *stack = Below(*stack);
            return true;
        }
        const int32_t saved = at_;
        const size_t kept = entries_.size();
        at_ = c_.offsets[index];
        Successors s;
        const bool ok = Step(*stack, &s);
        at_ = saved;
        if (ok && s.after != kNone)
            *stack = CommonBelow(*stack, s.after);
        entries_.resize(kept);
        return true;
    }

    // The offset of the @@finish_finally@@ call that ends the finally block whose handler starts
    // at target: the block's code runs from there to that call (a block left by a return or a
    // break still ends with its call, unreached); -1 when there is none. It is the first such
    // call after target that ends no finally block of a try block begun inside this one: each of
    // those ends at the first call after its own handler that no block begun later claims.
    // A try block whose finally handler the check could not read as a constant is not seen.
    int32_t FinallyEnd(int32_t target) const
    {
        if (target < 0 || target >= c_.length || (target & 3) != 0)
            return -1;
        std::vector<int32_t> inner;   // the handlers of the blocks begun inside, oldest first
        for (int32_t index = c_.offsetMap[target >> 2]; index < c_.count; ++index) {
            const int32_t at = c_.offsets[index];
            const uint32_t word = WordAt(at);
            if (bc::slot(word) != bc::slot_id::Call || bc::t1(word) != bc::type::Int || !bc::has_operand(word))
                continue;
            const int32_t function = IntAt(c_.code + at + 4);
            if (CallsBuiltinNamed(function, kTryHook)) {
                const int32_t handler = HookedFinally(index);
                if (handler > at)
                    inner.push_back(handler);
            } else if (CallsBuiltinNamed(function, kFinishFinally)) {
                size_t k = inner.size();
                while (k > 0 && inner[k - 1] > at)
                    --k;
                if (k == 0)
                    return at;
                inner.erase(inner.begin() + std::ptrdiff_t(k - 1));
            }
        }
        return -1;
    }

    int32_t Below(int32_t stack) const { return entries_[size_t(stack)].below; }

    // The bytes of stack, a with-block's record counted at its least (a whole number of words).
    int32_t BytesUpTo(int32_t stack) const { return stack == kEmpty ? 0 : entries_[size_t(stack)].bytes; }

    // The entries of stack above base, top first, as their kinds: false when the entries of stack
    // below them do not read as base's.
    bool EntriesAbove(int32_t stack, int32_t base, std::vector<uint8_t>* kinds)
    {
        kinds->clear();
        const int32_t depth = DepthOf(base);
        if (DepthOf(stack) < depth)
            return Fail("the stack holds %d entries, fewer than the %d its try block began with", DepthOf(stack),
                        depth);
        for (; DepthOf(stack) > depth; stack = Below(stack))
            kinds->push_back(entries_[size_t(stack)].kind);
        if (!Same(stack, base))
            return Fail("the stack no longer holds the entries its try block began with");
        return true;
    }

private:
    // The game's own word at offset: a debugger's breakpoint stands for the word it replaced.
    uint32_t WordAt(int32_t offset) const { return Debug_GameWord(c_.code + offset); }

    // Whether a return of this type byte reads its value from the stack (the others push
    // undefined or read nothing).
    static bool ReadsReturn(uint32_t word)
    {
        const uint32_t type = bc::type_byte(word);
        return type <= bc::type::String;
    }

    // The deepest stack both stacks are built on.
    int32_t CommonBelow(int32_t a, int32_t b) const
    {
        while (a != b) {
            const int32_t da = DepthOf(a), db = DepthOf(b);
            if (da >= db)
                a = Below(a);
            if (db >= da)
                b = Below(b);
        }
        return a;
    }

    // An exit, or a return in a script call, drops the stack it leaves untouched: noted where
    // that holds an entry that owns something (the handler preparation gives such an instruction
    // the form that releases them), and where an exit's run could not read its result.
    void NoteLeaving(int32_t index)
    {
        const uint32_t word = WordAt(at_);
        const uint32_t slot = bc::slot(word);
        if (slot != bc::slot_id::Ret && slot != bc::slot_id::Exit)
            return;
        int32_t stack = states_[size_t(index)];
        if (slot == bc::slot_id::Exit && !ResultReadable(stack))
            zeroExits_.push_back(at_);
        if (slot == bc::slot_id::Ret && ReadsReturn(word) && stack != kEmpty)
            stack = Below(stack);
        for (; stack != kEmpty; stack = Below(stack))
            if (Owns(entries_[size_t(stack)].kind)) {
                drops_.push_back(at_);
                return;
            }
    }

    // The stack below the result of the call at index, as the checked paths reach it.
    bool StackBelowCallResult(int32_t index, int32_t* stack)
    {
        if (index < 0 || index >= c_.count || states_[size_t(index)] == kUnreached)
            return Fail("no checked path reaches the call at instruction %d", index);
        const int32_t saved = at_;
        const size_t kept = entries_.size();
        at_ = c_.offsets[index];
        const uint32_t word = WordAt(at_);
        Successors s;
        // A call that leaves nothing on the stack has no result to stand below.
        const bool ok = bc::slot(word) == bc::slot_id::Call && Step(states_[size_t(index)], &s) &&
                        s.next >= 0;
        at_ = saved;
        if (ok)
            *stack = entries_[size_t(s.next)].below;
        // The result's entry is nobody's: a kept check asked at every throw does not grow.
        entries_.resize(kept);
        if (!ok)
            return Fail("the instruction at offset %d makes no call that returns", c_.offsets[index]);
        return true;
    }

    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, format);
        std::vsnprintf(error_, errorSize_, format, args);
        va_end(args);
        return false;
    }

    int32_t Push(int32_t stack, uint8_t kind)
    {
        const Entry below = stack == kEmpty ? Entry{kEmpty, 0, 0, 0, 0, false} : entries_[size_t(stack)];
        entries_.push_back({stack, below.depth + 1, below.bytes + BytesOf(kind), 0, kind, false});
        return int32_t(entries_.size() - 1);
    }

    // A 4-byte number whose value is known.
    int32_t PushConstant(int32_t stack, int32_t value)
    {
        const int32_t pushed = Push(stack, bc::type::Int);
        entries_[size_t(pushed)].value = value;
        entries_[size_t(pushed)].known = true;
        return pushed;
    }

    // A conversion of a known 32-bit integer to another such integer or a value keeps it known.
    void KeepConstant(const OperatorEntries& e, int32_t source, int32_t converted)
    {
        if (source == kEmpty || converted == kEmpty || !entries_[size_t(source)].known || e.right != bc::type::Int ||
            (e.result != bc::type::Int && e.result != bc::type::Variable))
            return;
        entries_[size_t(converted)].value = entries_[size_t(source)].value;
        entries_[size_t(converted)].known = true;
    }

    // The finally handler's offset the try hook at index names (its argument 1, the entry under
    // the top one of the stack it is reached with), or kNone where the check does not know it.
    int32_t HookedFinally(int32_t index) const
    {
        const int32_t stack = states_[size_t(index)];
        if (stack < 0 || Below(stack) == kEmpty || !entries_[size_t(Below(stack))].known)
            return kNone;
        return entries_[size_t(Below(stack))].value;
    }

    // The top entry, read as 'reads' without taking it.
    bool Sees(int32_t stack, Reads reads)
    {
        if (stack == kEmpty)
            return Fail("the instruction at offset %d reads past the start of the run's stack", at_);
        const uint8_t kind = entries_[size_t(stack)].kind;
        if (!ReadsAs(kind, reads))
            return Fail("the instruction at offset %d reads %s where the stack holds %s", at_, ReadsName(reads),
                        KindName(kind));
        return true;
    }

    bool Take(int32_t* stack, Reads reads)
    {
        if (!Sees(*stack, reads))
            return false;
        *stack = entries_[size_t(*stack)].below;
        return true;
    }

    bool TakeValues(int32_t* stack, int64_t count)
    {
        for (int64_t i = 0; i < count; ++i)
            if (!Take(stack, Reads::Value))
                return false;
        return true;
    }

    // The operand of an operator instruction: a type from 7 up occupies nothing.
    bool TakeOperand(int32_t* stack, int32_t type)
    {
        return type < 0 || type > int32_t(bc::type::String) || Take(stack, ReadsOf(uint32_t(type)));
    }

    int32_t Target(int32_t offset) const
    {
        return offset + bc::branch_offset(WordAt(offset)) * 4;
    }

    // Two stacks hold entries that read alike, entry by entry.
    bool Same(int32_t a, int32_t b) const
    {
        while (a != b) {
            if (a == kEmpty || b == kEmpty)
                return false;
            const Entry& x = entries_[size_t(a)];
            const Entry& y = entries_[size_t(b)];
            if (x.depth != y.depth || ClassOf(x.kind) != ClassOf(y.kind))
                return false;
            a = x.below;
            b = y.below;
        }
        return true;
    }

    int32_t DepthOf(int32_t stack) const { return stack == kEmpty ? 0 : entries_[size_t(stack)].depth; }

    // A path reaches the instruction at offset (the end of the code ends the run there).
    bool Reach(int32_t offset, int32_t stack)
    {
        if (offset >= c_.length)
            return Ends(offset, stack);
        const int32_t index = c_.offsetMap[offset >> 2];
        int32_t& state = states_[size_t(index)];
        if (state == kUnreached) {
            state = stack;
            work_.push_back(index);
            return true;
        }
        if (!Same(state, stack))
            return Fail("the paths that reach offset %d hold different stacks (%d and %d entries)", offset,
                        DepthOf(state), DepthOf(stack));
        return true;
    }

    // A run that ends takes the value on top of its stack as its result when 16 bytes or more lie
    // there.
    bool ResultReadable(int32_t stack) const
    {
        return stack == kEmpty || entries_[size_t(stack)].kind == bc::type::Variable ||
               entries_[size_t(stack)].bytes < 16;
    }

    bool Ends(int32_t offset, int32_t stack)
    {
        if (ResultReadable(stack))
            return true;
        const Entry& top = entries_[size_t(stack)];
        return Fail("the run ends at offset %d with %s on top of its stack, where its result is read", offset,
                    KindName(top.kind));
    }

    // The index and selector a variable reference takes from the stack; *selector: the
    // immediate one, or 0 for one popped (never an object's: see DecodeVarRef).
    bool TakeReference(uint32_t word, const uint8_t* operand, int32_t* stack, int32_t* selector)
    {
        *selector = bc::imm16(word);
        if (!bc::has_operand(word))
            return true;
        const uint32_t ref = bc::word_at(operand);
        if (bc::var_has_index(ref) && !Take(stack, Reads::Four))
            return false;
        if (!bc::var_selector_is_imm(ref)) {
            *selector = 0;
            return Take(stack, Reads::Four);
        }
        if (bc::var_selector_is_instance(ref))
            *selector += bc::sel::kInstanceIdBase;
        return true;
    }

    // The object (and key) values the object selectors take.
    bool TakeObject(int32_t* stack, int32_t selector)
    {
        if (selector == bc::sel::Element)
            return TakeValues(stack, 2);
        return selector != bc::sel::Property || Take(stack, Reads::Value);
    }

    // The value pop stores: by its type (0 to 7 take an entry; 1 and 7 are not read and make
    // the store fail, as does every type from 8 up). *stored: whether it is stored.
    bool TakeStored(int32_t* stack, uint32_t type, bool* stored)
    {
        *stored = type != bc::type::Float && type < bc::type::DebugString;
        if (type == bc::type::Float || type == bc::type::DebugString)
            return Take(stack, Reads::FourUnread);
        return !*stored || Take(stack, ReadsOf(type));
    }

    bool StepPush(uint32_t word, const uint8_t* operand, int32_t* stack)
    {
        const uint32_t t1 = bc::t1(word);
        if (t1 == bc::type::Variable) {
            int32_t selector;
            if (!TakeReference(word, operand, stack, &selector) || !TakeObject(stack, selector))
                return false;
            *stack = Push(*stack, bc::type::Variable);
        } else if (t1 == bc::type::DebugString) {
            *stack = Push(*stack, bc::type::String);
        } else if (t1 == bc::type::Empty) {
            *stack = PushConstant(*stack, bc::imm16(word));
        } else if (t1 == bc::type::Int && bc::has_operand(word)) {
            *stack = PushConstant(*stack, IntAt(operand));
        } else if (t1 < bc::type::DebugString) {
            *stack = Push(*stack, uint8_t(t1));
        }
        return true;
    }

    bool StepPop(uint32_t word, const uint8_t* operand, int32_t* stack)
    {
        const uint32_t t1 = bc::t1(word), t2 = bc::t2(word);
        if (t1 == bc::type::Empty)
            return StepSwap(word, stack);
        int32_t selector;
        bool stored;
        if (t1 == bc::type::Int) {
            if (!TakeStored(stack, t2, &stored) || !TakeReference(word, operand, stack, &selector))
                return false;
            return !stored || TakeObject(stack, selector);
        }
        if (t1 != bc::type::Variable)
            return true;
        if (!TakeReference(word, operand, stack, &selector))
            return false;
        if (t2 == bc::type::Delete) {
            if (!TakeObject(stack, selector))
                return false;
            *stack = Push(*stack, bc::type::Variable);
            return true;
        }
        if (t2 == bc::type::Unset)
            return true;
        if (!TakeStored(stack, t2, &stored))
            return false;
        return !stored || TakeObject(stack, selector);
    }

    // pop's swap form: the top entry of t2's width changes places with as many bytes below it
    // (the immediate's low byte, in words, equal to that width; 0 moves nothing), then the stack
    // pointer moves by the second byte, in words.
    bool StepSwap(uint32_t word, int32_t* stack)
    {
        const int32_t n = int32_t(bc::kStackSize[bc::t2(word)]);
        const int32_t a = int8_t(word & 0xFF) * 4;
        const int32_t b = int8_t((word >> 8) & 0xFF) * 4;
        if (n > 0 && a > 0) {
            if (a != n)
                return Fail("the swap at offset %d moves %d bytes past an entry of %d", at_, a, n);
            // Entries are taken until n bytes lie below the top one; a record's size is not known.
            int32_t s = *stack;
            if (s == kEmpty || entries_[size_t(s)].kind == kRecord || BytesOf(entries_[size_t(s)].kind) != n)
                return Fail("the swap at offset %d finds no entry of %d bytes on top of the stack", at_, n);
            const uint8_t top = entries_[size_t(s)].kind;
            uint8_t under[16];
            int32_t count = 0, bytes = 0;
            s = entries_[size_t(s)].below;
            while (bytes < n && s != kEmpty && entries_[size_t(s)].kind != kRecord) {
                under[count++] = entries_[size_t(s)].kind;
                bytes += BytesOf(entries_[size_t(s)].kind);
                s = entries_[size_t(s)].below;
            }
            if (bytes != n)
                return Fail("the swap at offset %d finds no %d bytes of entries under the top one", at_, n);
            s = Push(s, top);
            for (int32_t i = count - 1; i >= 0; --i)
                s = Push(s, under[i]);
            *stack = s;
        }
        if (b < 0) {
            // Bytes the pointer moves over hold nothing anyone put there: numbers at the most.
            for (int32_t i = 0; i < -b; i += 4)
                *stack = Push(*stack, bc::type::Int);
            return true;
        }
        for (int32_t bytes = 0; bytes < b;) {
            if (*stack == kEmpty || entries_[size_t(*stack)].kind == kRecord)
                return Fail("the swap at offset %d drops what the stack does not hold", at_);
            bytes += BytesOf(entries_[size_t(*stack)].kind);
            if (bytes > b)
                return Fail("the swap at offset %d drops part of an entry", at_);
            *stack = entries_[size_t(*stack)].below;
        }
        return true;
    }

    bool StepDup(uint32_t word, int32_t* stack)
    {
        const uint32_t typeByte = bc::type_byte(word);
        const uint32_t low = word & 0xFF;
        if (((word >> 8) & 0xFF) != 0) {
            // Swap form: values move below values, which leaves the stack's kinds as they were.
            if (typeByte != bc::type::Variable)
                return true;
            int32_t s = *stack;
            return TakeValues(&s, int64_t(low >> 4) + int64_t(low & 0xF));
        }
        if (typeByte > bc::type::String)
            return true;
        // The top count entries of the type, copied above them in the same order.
        const int32_t count = int32_t(low) + 1;
        uint8_t kinds[256];
        int32_t s = *stack;
        for (int32_t i = 0; i < count; ++i) {
            if (!Sees(s, ReadsOf(typeByte)))
                return false;
            kinds[i] = entries_[size_t(s)].kind;
            s = entries_[size_t(s)].below;
        }
        for (int32_t i = count - 1; i >= 0; --i)
            *stack = Push(*stack, kinds[i]);
        return true;
    }

    bool StepOperator(const OperatorEntries& e, int32_t* stack)
    {
        if (e.inPlace)
            return e.right < 0 || Sees(*stack, ReadsOf(uint32_t(e.right)));
        if (!TakeOperand(stack, e.right) || !TakeOperand(stack, e.left))
            return false;
        if (e.result >= 0)
            *stack = Push(*stack, uint8_t(e.result));
        return true;
    }

    // *throws: the call is a throw, after which nothing runs.
    bool StepCall(uint32_t word, const uint8_t* operand, int32_t* stack, bool* throws)
    {
        const uint32_t t1 = bc::t1(word);
        const int64_t argc = word & 0xFFFF;
        if (t1 == bc::type::Int && bc::has_operand(word)) {
            const int32_t function = IntAt(operand);
            if (!TakeValues(stack, argc))
                return false;
            *stack = Push(*stack, bc::type::Variable);
            *throws = CallsBuiltinNamed(function, kThrow);
            return true;
        }
        if (t1 != bc::type::Variable)
            return true;
        // The function value, "this", then the arguments.
        if (!TakeValues(stack, argc + 2))
            return false;
        *stack = Push(*stack, bc::type::Variable);
        return true;
    }

    // What the return value's type byte makes ret read (for a call's caller); a run at call depth
    // 0 ends with its stack as it is.
    bool StepRet(uint32_t word, int32_t stack)
    {
        switch (bc::type_byte(word)) {
        case 0: case 3: return Sees(stack, Reads::Eight);
        case 1: case 2: case 4: case 6: return Sees(stack, Reads::FourUnread);
        case 5: return Sees(stack, Reads::Value);
        default: return true;
        }
    }

    bool StepPopNull(uint32_t word, int32_t* stack)
    {
        if (bc::opcode(word) == bc::op::Break)
            return bc::imm16(word) != bc::kBreakArrayCheck || Sees(*stack, Reads::Four);
        const uint32_t t1 = bc::t1(word);
        return t1 > bc::type::String || Take(stack, ReadsOf(t1));
    }

    bool Step(int32_t stack, Successors* out)
    {
        const uint8_t* at = c_.code + at_;
        const uint32_t word = WordAt(at_);
        const uint8_t* operand = at + 4;
        int32_t s = stack;
        out->next = kNone;
        bool ok = true;
        switch (bc::slot(word)) {
        case bc::slot_id::Push: ok = StepPush(word, operand, &s); break;
        case bc::slot_id::PushLocal:
        case bc::slot_id::PushGlobal:
        case bc::slot_id::PushBuiltin: s = Push(s, bc::type::Variable); break;
        case bc::slot_id::PushI: s = PushConstant(s, bc::imm16(word)); break;
        case bc::slot_id::Pop: ok = StepPop(word, operand, &s); break;
        case bc::slot_id::Dup: ok = StepDup(word, &s); break;
        case bc::slot_id::Conv: {
            const OperatorEntries e = Conv_Entries(word);
            ok = StepOperator(e, &s);
            if (ok)
                KeepConstant(e, stack, s);
            break;
        }
        case bc::slot_id::Mul:
        case bc::slot_id::Div:
        case bc::slot_id::Rem:
        case bc::slot_id::Mod:
        case bc::slot_id::Add:
        case bc::slot_id::Sub: ok = StepOperator(Arith_Entries(word), &s); break;
        case bc::slot_id::And:
        case bc::slot_id::Or:
        case bc::slot_id::Xor:
        case bc::slot_id::Shl:
        case bc::slot_id::Shr: ok = StepOperator(Bitwise_Entries(word), &s); break;
        case bc::slot_id::Neg:
        case bc::slot_id::Not: ok = StepOperator(Unary_Entries(word), &s); break;
        case bc::slot_id::Set: ok = StepOperator(Compare_Entries(word), &s); break;
        case bc::slot_id::Branch:
            out->jump = s;
            out->after = s;
            return true;
        case bc::slot_id::BranchTrue:
        case bc::slot_id::BranchFalse:
            if (!Take(&s, Reads::Four))
                return false;
            out->jump = s;
            break;
        case bc::slot_id::Call: {
            bool throws = false;
            if (!StepCall(word, operand, &s, &throws))
                return false;
            if (!throws)
                out->next = s;
            out->after = s;
            return true;
        }
        case bc::slot_id::PushEnv:
            if (!Take(&s, bc::pushenv_object_form(word) ? Reads::Value : Reads::Four))
                return false;
            s = Push(s, kRecord);
            out->jump = s;
            break;
        case bc::slot_id::PopEnv:
            // The next instance runs the block again with the record in place; the last one, or
            // the break form, takes it.
            if (!Sees(s, Reads::Record))
                return false;
            if (bc::type_byte(word) != bc::kPopEnvBreakTypeByte)
                out->jump = s;
            s = entries_[size_t(s)].below;
            break;
        case bc::slot_id::Ret:
            if (!StepRet(word, s))
                return false;
            out->end = s;
            return true;
        // exit over anything: where the run it ends could not read its result from the stack
        // (a with-block's record, a number above a value), the result is the real 0 (noted by
        // NoteLeaving).
        case bc::slot_id::Exit: return true;
        default: ok = StepPopNull(word, &s); break;
        }
        out->next = s;
        out->after = s;
        return ok;
    }

    StackCheckCode c_;
    char* error_;
    size_t errorSize_;
    std::vector<Entry> entries_;
    std::vector<int32_t> states_;   // per instruction: the stack it is reached with
    std::vector<int32_t> work_;
    std::vector<int32_t> zeroExits_;   // exits ending a run whose result is the real 0
    std::vector<int32_t> drops_;       // exits and returns that drop entries owning something
    int32_t at_ = 0;                // the offset of the instruction being followed
};

} // namespace

struct StackCheckState {
    Checker checker;
};

StackCheckState* StackCheck_Follow(const StackCheckCode& code, char* error, size_t errorSize)
{
    auto* state = new StackCheckState{Checker(code, error, errorSize)};
    if (!state->checker.Run(code.startOffset, kEmpty)) {
        delete state;
        return nullptr;
    }
    return state;
}

void StackCheck_Free(StackCheckState* state) { delete state; }

const std::vector<int32_t>& StackCheck_ZeroExits(const StackCheckState* state) { return state->checker.ZeroExits(); }
const std::vector<int32_t>& StackCheck_Drops(const StackCheckState* state) { return state->checker.Drops(); }

bool StackCheck_Run(const StackCheckCode& code, char* error, size_t errorSize, std::vector<int32_t>* zeroExits,
                    std::vector<int32_t>* drops)
{
    Checker checker(code, error, errorSize);
    if (!checker.Run(code.startOffset, kEmpty))
        return false;
    *zeroExits = checker.ZeroExits();
    *drops = checker.Drops();
    return true;
}

bool StackCheck_Entry(StackCheckState* state, StackCheckEntry entry, char* error, size_t errorSize)
{
    // Followed on a copy, so that a refused entry leaves the paths as they were.
    Checker trial = state->checker;
    trial.ReportTo(error, errorSize);
    if (!trial.RunEntry(entry))
        return false;
    state->checker = std::move(trial);
    return true;
}

bool StackCheck_EntriesAt(StackCheckState* state, int32_t index, StackPoint point, int32_t hook,
                          std::vector<uint8_t>* kinds, int32_t* baseBytes, char* error, size_t errorSize)
{
    Checker& checker = state->checker;
    checker.ReportTo(error, errorSize);
    int32_t stack = kEmpty, base = kEmpty;
    const bool at = point == StackPoint::Untouched ? checker.UntouchedAt(index, &stack)
                                                   : checker.StackAt(index, point == StackPoint::BelowResult, &stack);
    if (!at || (hook >= 0 && !checker.StackAt(hook, true, &base)) || !checker.EntriesAbove(stack, base, kinds))
        return false;
    if (baseBytes)
        *baseBytes = checker.BytesUpTo(base);
    return true;
}

int32_t StackCheck_FinallyEnd(StackCheckState* state, int32_t target) { return state->checker.FinallyEnd(target); }
