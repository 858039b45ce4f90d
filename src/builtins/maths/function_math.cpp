// The "Math.." group's registrar: its families in the group's fixed order.
#include "builtins/groups.h"
#include "builtins/maths/math_families.h"

namespace {

using Family = void (*)();

const Family kFamilies[] = {
    MathFns_RegisterMaths,
    MathFns_RegisterRandom,
    MathFns_RegisterConversions,
    MathFns_RegisterStrings,
    MathFns_RegisterArrays,
    MathFns_RegisterGeometry,
};

}  // namespace

void Function_Math_Init()
{
    for (Family family : kFamilies)
        family();
}
