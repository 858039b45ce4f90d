// What a body may weigh, and the gravity and scale its world may have: the library divides by
// a dynamic body's mass and inertia and multiplies them by gravity, contact velocities and
// lever arms in every step, and the pixel conversion divides by the scale. A value whose
// products there are not numbers (an inverse mass of infinity, a weight past the float range)
// would end the process in the library's own check or put the body at no number for good, so
// it is refused before it reaches the library.
#pragma once

#include <box2d/box2d.h>

class CPhysicsWorld;

// How far a step may multiply a mass, an inertia or the scale (and their inverses) beyond the
// value itself: contact and joint impulses are a mass times a velocity of up to a few metres
// per step, and a body within a million metres of the origin must keep a pixel place. A value
// v is usable when v and 1 / v, each this many times over, are still numbers: roughly 3e-33
// to 3e32.
constexpr float kPhysicsHeadroom = 1e6f;

// True when v is positive and both v and 1 / v leave the headroom.
bool Physics_FactorUsable(float v);
// True when a body of this mass can be pulled by this gravity: the weight, with the headroom,
// is a number in both axes.
bool Physics_WeightUsable(float mass, b2Vec2 gravity);
// True when the library can weigh the body with `added` (a new fixture's mass data, or null)
// on it under this gravity: every fixture's mass and inertia usable, its inertia about its own
// centre clearly positive, and for a dynamic body the summed mass, its centre, its weight and
// its inertia about that centre usable too.
bool Physics_BodyMassAcceptable(const b2Body* body, const b2MassData* added, b2Vec2 gravity);
// The same for mass data set directly (the library takes a mass of 0 or less as 1).
bool Physics_MassDataAcceptable(const b2Body* body, const b2MassData& data);
// True when every dynamic body of the world can be pulled by this gravity.
bool Physics_GravityAcceptable(const CPhysicsWorld& world, b2Vec2 gravity);
// True when a world taking `updateSpeed` steps a second can pull a body by this gravity. The
// library clamps a body's move in one step by comparing the move's square with the clamp's
// square; a move whose square is past the float range scales the body's velocity to nothing,
// and the body stops for good. Whatever the room's speed, a step lasts at most 1 / update speed
// or, past the step cap, 1 / (the cap's steps at one frame a second); one step's move is at
// most the clamp's length plus gravity × step², and twice that (room for a contact or a joint
// adding as much) must square to a number. A world that takes no steps can hold any gravity
// that is a number.
bool Physics_StepGravityUsable(b2Vec2 gravity, int32_t updateSpeed);
// The check a refused gravity or update speed is reported with, as the clamp's comparison.
constexpr const char* kPhysicsStepMoveCheck = "b2IsValid(b2Dot(translation, translation))";
// True when a world can work in this many metres per pixel (reported when refused).
bool Physics_ScaleAcceptable(float scale);
