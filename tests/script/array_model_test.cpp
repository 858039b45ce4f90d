// Randomised assign / index-write / copy / read / release sequences on values
// and 2-D arrays, checked against a model made of nested std::vectors.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "core/memory/memory.h"
#include "script/value.h"

namespace {

constexpr int kVars = 6;
// Stands for the null owner pointer of a real array; ExpectMatches translates between the two.
constexpr int kNoOwner = -1;

// An element is a number or a text.
using Scalar = std::variant<double, std::string>;

// Rows may differ in length. The owner is a variable's index here, where the real array stores
// that variable's address; it is kNoOwner or a variable that still holds the array.
struct ModelArray {
    std::vector<std::vector<Scalar>> rows;
    int owner = kNoOwner;   // the variable allowed to write in place
};

// When array is set it decides the value and scalar is ignored.
struct ModelValue {
    bool defined = false;
    Scalar scalar = 0.0;
    std::shared_ptr<ModelArray> array;   // use_count is the holder's reference count
};

class Model {
public:
    ModelValue vars[kVars];

    void Release(int i) {
        ModelValue& v = vars[i];
        // An owner that lets go leaves the array ownerless for its other holders; the next one to
        // read, write or copy it can claim it.
        if (v.array && v.array->owner == i) v.array->owner = kNoOwner;
        v = ModelValue{};
    }

    void AssignScalar(int i, const Scalar& s) {
        Release(i);
        vars[i].defined = true;
        vars[i].scalar = s;
    }

    void Copy(int i, int j) {
        // When both variables hold arrays, the source claims an ownerless one before it is shared.
        // Otherwise it stays ownerless here and the target claims it at the end.
        if (vars[i].array && vars[j].array && vars[j].array->owner == kNoOwner) vars[j].array->owner = j;
        if (i == j) return;
        // Taken before the release, so the array survives it. If variable 0 owns an array shared
        // with 1, copying 1 into 0 clears the owner in Release and the last line sets it back to
        // 0.
        ModelValue src = vars[j];
        Release(i);
        vars[i] = src;
        if (src.array && src.array->owner == kNoOwner) src.array->owner = i;
    }

    void WriteElement(int i, int row, int column, const Scalar& s) {
        ModelValue& v = vars[i];
        if (!v.array) {
            Release(i);
            v.defined = true;
            v.array = std::make_shared<ModelArray>();
            v.array->owner = i;
        } else {
            // Only a non-owner of a shared array gets its own copy. The owner writes in place even
            // while others share the array, so they see the change; a sole holder also writes in
            // place.
            if (v.array->owner != i && v.array.use_count() != 1) {
                auto copy = std::make_shared<ModelArray>(*v.array);
                copy->owner = i;
                v.array = copy;
            }
            if (v.array->owner == kNoOwner) v.array->owner = i;
        }
        auto& rows = v.array->rows;
        // Rows grow before the column is checked: row 2 with column -1 on an empty array leaves
        // three rows and stores nothing. A negative row never grows anything, but the array has
        // already been made or separated.
        if (row >= int(rows.size())) rows.resize(row + 1);
        if (row < 0) return;
        // Skipped items become 0.0, so writing column 5 of an empty row gives length 6 with five
        // zeros in front.
        if (column >= int(rows[row].size())) rows[row].resize(column + 1, 0.0);
        if (column < 0) return;
        rows[row][column] = s;
    }

    // Reads element (row, column) of an array variable: the reader becomes the
    // owner of an ownerless array; nullptr when out of range.
    const Scalar* ReadElement(int i, int row, int column) {
        // The variable must hold an array; RunSequence checks this before calling.
        ModelArray& a = *vars[i].array;
        // Claimed before the range check, so a failed read changes the owner too.
        if (a.owner == kNoOwner) a.owner = i;
        if (row < 0 || row >= int(a.rows.size()) || column < 0 || column >= int(a.rows[row].size()))
            return nullptr;
        return &a.rows[row][column];
    }
};

// A failed ASSERT returns from this helper only; RunSequence looks for failures after each step.
void ExpectScalar(const ScriptValue& v, const Scalar& s, const char* where) {
    if (const double* d = std::get_if<double>(&s)) {
        ASSERT_EQ(v.kind, VALUE_REAL) << where;
        EXPECT_EQ(v.real, *d) << where;
    } else {
        ASSERT_EQ(v.kind, VALUE_STRING) << where;
        ASSERT_NE(v.str, nullptr) << where;
        EXPECT_EQ(std::string(v.str->text), std::get<std::string>(s)) << where;
    }
}

// Compares every variable with the model: contents, which variables share one
// holder, reference counts and owners; and that every string holder's count
// equals the number of values that refer to it.
void ExpectMatches(ScriptValue* vars, Model& model) {
    std::map<const ModelArray*, const RefCountedArray*> holders;
    std::map<const RefCountedString*, int> stringRefs;
    for (int i = 0; i < kVars; ++i) {
        const ModelValue& m = model.vars[i];
        const ScriptValue& v = vars[i];
        if (!m.defined) {
            ASSERT_EQ(v.kind, VALUE_UNDEFINED) << "var " << i;
            continue;
        }
        if (!m.array) {
            ExpectScalar(v, m.scalar, "scalar variable");
            if (v.kind == VALUE_STRING) stringRefs[v.str]++;
            continue;
        }
        ASSERT_EQ(v.kind, VALUE_ARRAY) << "var " << i;
        const RefCountedArray* a = v.arr;
        // The first variable seen with a model array records its real holder, and later ones must
        // show the same pointer. Two model arrays wrongly sharing one holder would show in the
        // reference count instead.
        auto [it, fresh] = holders.emplace(m.array.get(), a);
        ASSERT_EQ(it->second, a) << "var " << i << " must share its model's holder";
        EXPECT_EQ(a->refCount, m.array.use_count()) << "var " << i;
        EXPECT_EQ(a->owner, m.array->owner == kNoOwner ? nullptr : &vars[m.array->owner]) << "var " << i;
        // A shared array's elements are stored once, so visiting them again would count their
        // strings twice.
        if (!fresh) continue;
        // Fatal, because the loops below index the model by the real sizes.
        ASSERT_EQ(a->rowCount, int(m.array->rows.size()));
        for (int r = 0; r < a->rowCount; ++r) {
            ASSERT_EQ(a->rows[r].length, int(m.array->rows[r].size()));
            for (int c = 0; c < a->rows[r].length; ++c) {
                ExpectScalar(a->rows[r].items[c], m.array->rows[r][c], "element");
                if (a->rows[r].items[c].kind == VALUE_STRING) stringRefs[a->rows[r].items[c].str]++;
            }
        }
    }
    for (auto [holder, refs] : stringRefs) EXPECT_EQ(holder->refCount, refs);
}

void RunSequence(uint32_t seed, int steps) {
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Whole numbers compare exactly as doubles.
    auto scalar = [&]() -> Scalar {
        if (pick(0, 1)) return double(pick(-50, 50));
        return std::string("s") + std::to_string(pick(0, 9));
    };
    // A text result carries a reference that the caller must release after assigning it.
    auto source = [](const Scalar& s) {
        ScriptValue v;
        if (auto* d = std::get_if<double>(&s)) SetReal(v, *d);
        else InitValueString(&v, std::get<std::string>(s).c_str());
        return v;
    };

    std::vector<ScriptValue> vars(kVars);   // stable addresses: owners point at them
    for (auto& v : vars) SetUndefined(v);
    Model model;

    for (int step = 0; step < steps; ++step) {
        int i = pick(0, kVars - 1);
        int j = pick(0, kVars - 1);
        switch (pick(0, 5)) {
        case 0: {   // assign a scalar
            Scalar s = scalar();
            ScriptValue src = source(s);
            AssignValue(&vars[i], &src, ARRAY_INDEX_NONE);
            ReleaseValue(src);
            model.AssignScalar(i, s);
            break;
        }
        case 1:
        case 2: {   // index write, sometimes out of range
            // Packing can move a write to another row: row 1 with column -1 gives 32000 - 1 =
            // 31999, which unpacks to row 0, column 31999. The model therefore gets the unpacked
            // pair, not the picked one.
            int32_t index = pick(-1, 3) * ARRAY_ROW_STRIDE + pick(-1, 5);
            Scalar s = scalar();
            ScriptValue src = source(s);
            AssignValue(&vars[i], &src, index);
            ReleaseValue(src);
            // Row -1 with a positive column packs to row 0 with a negative column.
            model.WriteElement(i, index / ARRAY_ROW_STRIDE, index % ARRAY_ROW_STRIDE, s);
            break;
        }
        case 3:   // copy one variable into another
            AssignValue(&vars[i], &vars[j], ARRAY_INDEX_NONE);
            model.Copy(i, j);
            break;
        case 4: {   // read an element into a temporary
            if (!model.vars[i].array) break;
            int32_t index = pick(-1, 3) * ARRAY_ROW_STRIDE + pick(-1, 5);
            ScriptValue out;
            SetUndefined(out);
            bool ok = ArrayGetValue(&out, &vars[i], index);
            const Scalar* expected = model.ReadElement(i, index / ARRAY_ROW_STRIDE, index % ARRAY_ROW_STRIDE);
            EXPECT_EQ(ok, expected != nullptr);
            // A failed read must still deliver real 0.
            ExpectScalar(out, expected ? *expected : Scalar(0.0), "read");
            ReleaseValue(out);
            break;
        }
        case 5:
            ReleaseValue(vars[i]);
            model.Release(i);
            break;
        }
        ExpectMatches(vars.data(), model);
        // Checked after every step, so the seed and step named are those where the two first
        // differ.
        if (testing::Test::HasFatalFailure() || testing::Test::HasNonfatalFailure()) {
            ADD_FAILURE() << "seed " << seed << " step " << step;
            return;
        }
    }
    for (auto& v : vars) ReleaseValue(v);
}

TEST(ScriptArrayModel, RandomSequencesMatchTheModelAndFreeEverything) {
    g_ValueErrorHandler = nullptr;
    // Taken before the first seed and compared after each one, so a leak is reported with the seed
    // that caused it.
    int64_t bytes = MemoryManager::GetTotalMemory();
    int64_t blocks = MemoryManager::GetBlockCount();
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        RunSequence(seed, 400);
        if (HasFailure()) return;
        EXPECT_EQ(MemoryManager::GetTotalMemory(), bytes) << "seed " << seed;
        EXPECT_EQ(MemoryManager::GetBlockCount(), blocks) << "seed " << seed;
    }
}

} // namespace
