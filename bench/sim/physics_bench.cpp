// Physics worlds without a display: 1,000 and 10,000 dynamic boxes falling into a walled pile,
// stepped a frame at a time (60 steps per second at 60 frames); and 10,000 liquid particles
// settling in the same walls. Counters: microseconds per frame, split into the library's step,
// the contact records pushed from inside it (timed by a listener that forwards to the world's)
// and their dispatch; the records pushed per frame, and the C library allocations per frame
// once the world is warm.
#include <benchmark/benchmark.h>

#include <chrono>

#include "sim/physics/physics_world.h"

#include "../allocation_count.h"

namespace {

using Clock = std::chrono::steady_clock;

// The world's listener behind a clock: the time spent pushing contact records.
class TimedListener : public b2ContactListener {
public:
    explicit TimedListener(b2ContactListener* inner) : inner_(inner) {}
    void BeginContact(b2Contact* contact) override
    {
        const auto t0 = Clock::now();
        inner_->BeginContact(contact);
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override
    {
        const auto t0 = Clock::now();
        inner_->PostSolve(contact, impulse);
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    double seconds = 0;

private:
    b2ContactListener* inner_;
};

void Walls(CPhysicsWorld& w)
{
    b2BodyDef def;
    b2Body* ground = w.world->CreateBody(&def);
    b2PolygonShape s;
    for (const auto& [x, y, hw, hh] : {std::tuple{0.0f, 60.0f, 40.0f, 1.0f}, std::tuple{-40.0f, 30.0f, 1.0f, 30.0f},
                                       std::tuple{40.0f, 30.0f, 1.0f, 30.0f}}) {
        s.SetAsBox(hw, hh, {x, y}, 0);
        b2FixtureDef fd;
        fd.shape = &s;
        fd.userData.pointer = reinterpret_cast<uintptr_t>(new PhysicsFixtureData{1, 1, 0, nullptr});
        ground->CreateFixture(&fd);
    }
}

void Boxes(benchmark::State& state)
{
    CPhysicsWorld w(0.1f, 60);
    Walls(w);
    const int n = int(state.range(0));
    b2PolygonShape s;
    s.SetAsBox(0.25f, 0.25f);
    for (int i = 0; i < n; ++i) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position = {-35.0f + float(i % 100) * 0.7f, 55.0f - float(i / 100) * 0.7f};
        b2Body* b = w.world->CreateBody(&def);
        b2FixtureDef fd;
        fd.shape = &s;
        fd.density = 1;
        fd.userData.pointer = reinterpret_cast<uintptr_t>(new PhysicsFixtureData{1, 1, 0, nullptr});
        b->CreateFixture(&fd);
    }
    for (int i = 0; i < 60; ++i)
        w.Update(60, false);
    TimedListener timed(w.listener);
    w.world->SetContactListener(&timed);
    int64_t frames = 0;
    const int64_t allocations = g_allocations.load();
    double stepSeconds = 0, dispatchSeconds = 0;
    int64_t records = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        w.world->Step(1.0f / 60, w.iterations, w.iterations);
        const auto t1 = Clock::now();
        records += w.contacts.Count();
        w.DispatchCollisions();
        dispatchSeconds += std::chrono::duration<double>(Clock::now() - t1).count();
        stepSeconds += std::chrono::duration<double>(t1 - t0).count();
        frames++;
    }
    w.world->SetContactListener(w.listener);
    state.counters["us_per_frame"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate |
                                                                          benchmark::Counter::kInvert);
    // The step's own share leaves out the pushes made from inside it.
    state.counters["step_us_per_frame"] = (stepSeconds - timed.seconds) * 1e6 / double(frames);
    state.counters["push_us_per_frame"] = timed.seconds * 1e6 / double(frames);
    state.counters["dispatch_us_per_frame"] = dispatchSeconds * 1e6 / double(frames);
    state.counters["records_per_frame"] = double(records) / double(frames);
    state.counters["allocations_per_frame"] = double(g_allocations.load() - allocations) / double(frames);
}
BENCHMARK(Boxes)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void Particles(benchmark::State& state)
{
    CPhysicsWorld w(0.1f, 60);
    Walls(w);
    w.particles.radius = 0.15f;
    for (int i = 0; i < 10000; ++i)
        w.particles.CreateParticle(0, {-35.0f + float(i % 200) * 0.3f, 55.0f - float(i / 200) * 0.3f}, {0, 0}, 0, 0);
    for (int i = 0; i < 30; ++i)
        w.Update(60, false);
    const int64_t allocations = g_allocations.load();
    int64_t frames = 0;
    for (auto _ : state) {
        w.particles.Solve(w.world, 1.0f / 60);
        frames++;
    }
    state.counters["allocations_per_frame"] = double(g_allocations.load() - allocations) / double(frames);
}
BENCHMARK(Particles)->Unit(benchmark::kMicrosecond);

}  // namespace
