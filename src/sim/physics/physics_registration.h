// One table of physics built-ins at a time, in the order the tables give.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/calls/builtin_table.h"

struct PhysicsBuiltin {
    const char* name;
    BuiltinFn fn;
    int32_t args;
};

void Physics_Register(const PhysicsBuiltin* entries, size_t count);
void Physics_RegisterWorldBuiltins();
void Physics_RegisterJointBuiltins();
void Physics_RegisterParticleBuiltins();
