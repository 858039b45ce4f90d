// The physics built-ins: world, fixtures and bodies, then joints, then particles, registered
// in that order.
#pragma once

void Function_Physics_Init();
