// bench/particles_bench.cpp
// 100 particle systems of 500 live particles: one Simulate step each (particle steps, births,
// the twelve tracks) and the batched quads of all of them, each against a plain loop over the
// same particle arrays doing the same arithmetic, measured in the same run.
#include <cmath>
#include <cstdio>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "platform/math/color.h"
#include "platform/random.h"
#include "scene/particle_system.h"

namespace {

using orv::scene::Matrix;
using orv::scene::Particle;
using orv::scene::ParticleSystem;
using orv::scene::ParticleVertex;
using orv::scene::Vec3;
using orv::scene::Vec4;

// kSystems times kLive is the nominal particle count per iteration, used for items processed and
// the throughput lines.
constexpr int kSystems = 100;
constexpr int kLive = 500;
// Seconds per simulation step, used by both the system and the plain loop.
constexpr float kStep = 0.01f;

// A system that keeps about 500 particles alive: 1000 births a second, half a second of life,
// with keys in every track so that each step evaluates them.
std::unique_ptr<ParticleSystem> BusySystem() {
    auto system = std::make_unique<ParticleSystem>();
    system->SetEmission(1000);
    system->SetTheta(20);
    system->SetWobbleFrequency(5);
    system->SetWobbleAmplitude(0.5f);
    system->SetGravityStartStrength(0.5f);
    // Keys at times 0, 6, 12 and 18: tracks 0 to 2 get Vec4(1, v, 0, 1) with v from 0.5 to 0.8,
    // track 5 gets 100000 in every component, the rest get v from 0.5 to 1.25.
    for (int i = 0; i < ParticleSystem::kTrackCount; ++i) {
        orv::anim::AnimatedValue& track = system->track(i);
        const bool colour = i < 3;
        const bool emission = i == 5;
        for (int key = 0; key < 4; ++key) {
            const float v = emission ? 100000.0f : colour ? 0.5f + 0.1f * float(key) : 0.5f + 0.25f * float(key);
            track.SetKey(key * 6, colour ? Vec4(1, v, 0, 1) : Vec4(v, v, v, 0));
        }
    }
    system->Prime(Matrix::Identity(), Vec3(1.0f));
    return system;
}

struct Systems {
    std::vector<std::unique_ptr<ParticleSystem>> all;
    Systems() {
        // Seeding with 1 before building makes each benchmark's Systems start from the same random
        // sequence, so the measured and plain sides begin from like particle states.
        orv::platform::ProcessRandom().Seed(1);
        for (int i = 0; i < kSystems; ++i) all.push_back(BusySystem());
    }
};

void BM_Simulate(benchmark::State& state) {
    Systems systems;
    float t = 0;
    for (auto _ : state) {
        t += 0.001f;
        for (auto& s : systems.all) s->Simulate(kStep, t, Matrix::Identity(), Vec3(1.0f));
        // Reading the first system's live count keeps the steps observable to the optimiser.
        benchmark::DoNotOptimize(systems.all.front()->liveCount());
    }
    // Counts the nominal 500 per system, not the live count after the step.
    state.SetItemsProcessed(state.iterations() * kSystems * kLive);
}
BENCHMARK(BM_Simulate);

// The same work over bare arrays: the particle step, births into free slots with the same random
// draws and formulas, and the twelve tracks evaluated.
void BM_PlainSimulate(benchmark::State& state) {
    // Particles and tracks are copied out once; the timed loop only mutates these copies, not the
    // systems.
    Systems systems;
    std::vector<std::vector<Particle>> arrays;
    std::vector<std::vector<orv::anim::AnimatedValue>> tracks;
    for (auto& s : systems.all) {
        arrays.emplace_back(s->particles().begin(), s->particles().end());
        tracks.emplace_back();
        for (int i = 0; i < ParticleSystem::kTrackCount; ++i) tracks.back().push_back(s->track(i));
    }
    // Settings of the first system serve all; every system is built by the same BusySystem.
    const orv::scene::ParticleSettings settings = systems.all.front()->settings();
    orv::platform::Random& random = orv::platform::ProcessRandom();
    float t = 0;
    float accumulator = 0;
    for (auto _ : state) {
        t += 0.001f;
        for (size_t k = 0; k < arrays.size(); ++k) {
            // Each track is evaluated once per system per step and the result discarded, matching
            // the track work in Simulate.
            for (auto& track : tracks[k]) benchmark::DoNotOptimize(track.Evaluate(6.0 * t));
            int live = 0;
            for (Particle& p : arrays[k]) {
                // A negative age marks a free slot.
                if (p.age < 0) continue;
                const float age = p.age + kStep;
                // Written as !(age < life) so a NaN age or life also retires the particle.
                if (!(age < p.life)) {
                    p.age = -1;
                    continue;
                }
                const float half = p.life * 0.5f;
                // Splits the step at half the life. Example: life 0.5, age 0.245 gives half 0.25,
                // before min(max(0.005, 0), 0.01) = 0.005 and after 0.005, so colour and size take
                // each rate for half the step.
                const float before = std::fmin(std::fmax(half - p.age, 0.0f), kStep), after = kStep - before;
                p.age = age;
                p.previous = p.position;
                p.position += p.velocity * kStep;
                p.velocity.x += kStep * p.gravity.x * 9.8f;
                p.velocity.y -= kStep * p.gravity.y * 9.8f;
                p.velocity.z += kStep * p.gravity.z * 9.8f;
                p.color += p.colorRate1 * before + p.colorRate2 * after;
                p.size += p.sizeRate1 * before + p.sizeRate2 * after;
                p.gravity += p.gravityRate * kStep;
                ++live;
            }
            // The accumulator is shared by all systems: 1000 per second times 0.01 adds 10, so
            // each system gets 10 births per step and any fraction carries to the next.
            accumulator += 1000.0f * kStep;
            int births = int(accumulator);
            accumulator -= float(births);
            for (Particle& p : arrays[k]) {
                // Stops at the first of births used up or 500 live, so a system never grows past
                // kLive.
                if (births <= 0 || live >= kLive) break;
                if (p.age >= 0) continue;
                const auto r = [&] { return random.Spread(); };
                p.age = 0;
                p.life = settings.life;
                // Rates are per second over each half of the life: with life 0.5, h is 0.25 and
                // colorRate1 is (colorMiddle - color) / 0.25.
                const float h = p.life / 2;
                // Colour is clamped to [0, 1], size to [0.02, 4], gravity to [-49, 49] and speed
                // to [0, 250].
                for (int i = 0; i < 4; ++i) p.color[i] = std::fmin(std::fmax(r() * settings.colorVariation[i] + settings.colorStart[i], 0.0f), 1.0f);
                p.colorRate1 = (settings.colorMiddle - p.color) / h;
                p.colorRate2 = (settings.colorEnd - settings.colorMiddle) / h;
                p.size = std::fmin(std::fmax(r() * settings.sizeVariation + settings.sizeStart, 0.02f), 4.0f);
                p.sizeRate1 = (settings.sizeMiddle - p.size) / h;
                p.sizeRate2 = (settings.sizeEnd - settings.sizeMiddle) / h;
                const float rg = r();
                for (int i = 0; i < 3; ++i)
                    p.gravity[i] = std::fmin(std::fmax(9.8f * settings.gravityStart[i] + 9.8f * rg * settings.gravityVariation, -49.0f), 49.0f);
                p.gravityRate = (9.8f * settings.gravityEnd - p.gravity) / p.life;
                p.position = settings.previousEmitter + r() * (settings.emitter - settings.previousEmitter);
                for (int j = 0; j < 3; ++j) p.position[j] += settings.boxSize[j] * (1 - 2 * r());
                // theta is in degrees and 0.01745328 converts to radians; a is the angle from the
                // y axis, since d's y component is cos(a), and b goes round it.
                const float a = r() * settings.theta * 0.01745328f, b = r() * 6.283f;
                const Vec3 d(std::sin(a) * std::cos(b), std::cos(a), std::sin(a) * std::sin(b));
                p.velocity = d * std::fmin(std::fmax(r() * settings.speedVariation + settings.speed, 0.0f), 250.0f);
                p.wobbleFrequency = r() * settings.wobbleFrequency + 3;
                p.wobbleAmplitude = r() * settings.wobbleAmplitude;
                --births;
                ++live;
            }
            benchmark::DoNotOptimize(live);
        }
    }
    state.SetItemsProcessed(state.iterations() * kSystems * kLive);
}
BENCHMARK(BM_PlainSimulate);

void BM_BuildQuads(benchmark::State& state) {
    Systems systems;
    std::vector<ParticleVertex> out;
    const Matrix orientation = orv::math::RotationYawPitchRoll(0.3f, 0.2f, 0.0f);
    for (auto _ : state) {
        for (auto& s : systems.all) {
            s->BuildQuads(out, orientation, Vec4(1, 1, 1, 1), true);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kSystems * kLive);
}
BENCHMARK(BM_BuildQuads);

// The same vertices written from bare arrays.
void BM_PlainQuads(benchmark::State& state) {
    Systems systems;
    std::vector<std::vector<Particle>> arrays;
    for (auto& s : systems.all) arrays.emplace_back(s->particles().begin(), s->particles().end());
    const Matrix orientation = orv::math::RotationYawPitchRoll(0.3f, 0.2f, 0.0f);
    const Vec3 right = orientation.Row(0), up = orientation.Row(1), normal = -orientation.Row(2);
    const auto& table = orv::scene::WobbleSineTable();
    // Sized for the most particles a system can hold, six vertices each, and allocated once; v
    // restarts at the front for each system, so each overwrites the last.
    std::vector<ParticleVertex> out(size_t(ParticleSystem::kMaxParticles) * 6);
    for (auto _ : state) {
        for (const auto& particles : arrays) {
            ParticleVertex* v = out.data();
            for (const Particle& p : particles) {
                if (p.age < 0) continue;
                // Wobble phase: age times frequency times 255, truncated and reduced mod 255 to
                // index the sine table, with non-finite values sent to 0 and negative remainders
                // wrapped. Example: age 0.1, frequency 4 gives 102.
                const double x = double(p.age) * double(p.wobbleFrequency) * 255.0;
                double m = std::isfinite(x) ? std::fmod(std::trunc(x), 255.0) : 0.0;
                if (m < 0) m += 255.0;
                const float shift = table[size_t(m)] * p.wobbleAmplitude;
                // Diffuse carries only the alpha; specular carries the full colour.
                const uint32_t diffuse = orv::math::PackColor({0, 0, 0, p.color.w});
                const uint32_t specular = orv::math::PackColor({p.color.x, p.color.y, p.color.z, p.color.w});
                // Six corners make two triangles, (-1,1),(1,1),(-1,-1) and (-1,-1),(1,1),(1,-1);
                // shift slides the quad along right.
                const float cx[6] = {-1, 1, -1, -1, 1, 1}, cy[6] = {1, 1, -1, -1, 1, -1};
                const float tu[6] = {0, 1, 0, 0, 1, 1}, tv[6] = {0, 0, 1, 1, 0, 1};
                for (int c = 0; c < 6; ++c)
                    *v++ = {p.position + p.size * ((cx[c] + shift) * right + cy[c] * up), normal, diffuse, specular, tu[c], tv[c]};
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kSystems * kLive);
}
BENCHMARK(BM_PlainQuads);

void PrintRatios(const orv::bench::RatioReporter& times) {
    const auto line = [&](const char* what, const char* ours, const char* plain, double target) {
        // Times are in nanoseconds, so a / 1e6 is milliseconds: 50000 particles in 500000 ns is
        // 100000 particles/ms.
        const double a = times.Time(ours), b = times.Time(plain);
        // A benchmark filtered out reads as 0 and its line is skipped.
        if (a <= 0 || b <= 0) return;
        const double particles = double(kSystems) * kLive;
        std::printf("  %-16s %9.1f particles/ms, plain loop %9.1f particles/ms: %.3f (target: at most %.1f)\n", what,
                    particles / (a / 1e6), particles / (b / 1e6), a / b, target);
    };
    std::printf("\n%d systems of %d live particles against plain loops over the same arrays\n", kSystems, kLive);
    line("Simulate", "BM_Simulate", "BM_PlainSimulate", 1.3);
    line("batched quads", "BM_BuildQuads", "BM_PlainQuads", 1.5);
}

}  // namespace

int main(int argc, char** argv) {
    orv::bench::RatioReporter reporter(PrintRatios);
    return orv::bench::RunWithRatios(argc, argv, reporter);
}
