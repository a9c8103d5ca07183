// scene/texture_wrap.h
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <glm/vec2.hpp>

#include "scene/math.h"

namespace orv::gfx {
class Device;
}

namespace orv::scene {

using Vec2 = glm::vec2;

// How one texture stage of one pass position generates and moves its texture coordinates: a
// coordinate source, a static scale and offset, a start rotation, and a spin and scroll applied
// in steps of 1/30.3 s through the stage's texture matrix.
class TextureWrap {
public:
    static constexpr size_t kRecordSize = 84;
    // Seconds per animation step.
    static constexpr double kStep = 0.033;
    // A tile X of this value stands for the scene's shared default wrap.
    static constexpr float kSharedDefaultTile = 763.0f;
    // An origin X of this value makes the animation follow the aquarium's speed factor.
    static constexpr float kAquariumOrigin = 69.0f;
    // The smallest tile magnitude; a tile closer to zero is pushed out to it.
    static constexpr float kMinTile = 0.01f;

    enum class Mode : int16_t { Original = 0, Environment = 1, Camera = 2, Projected = 3, CubeMapping = 4 };

    // A wrap of mode Projected whose size is `size` (the owning object's; (2, 2, 2) without one).
    explicit TextureWrap(const Vec3& size = Vec3(2.0f));

    int16_t mode() const { return mode_; }
    const Vec3& size() const { return size_; }
    const Vec3& direction() const { return direction_; }
    const Vec3& spin() const { return spin_; }
    const Vec3& scrollStep() const { return scrollStep_; }
    Vec2 origin() const { return origin_; }
    Vec2 tile() const { return tile_; }
    Vec2 scroll() const { return scroll_; }
    bool spinning() const { return spinning_ != 0; }
    bool scrolling() const { return scrolling_ != 0; }
    bool isSharedDefault() const { return tile_.x == kSharedDefaultTile; }
    // The rotation reached so far (start rotation times the steps run).
    const Matrix& rotation() const { return rotation_; }

    // Setters rebuild what depends on them. A direction also restarts the rotation from it.
    void SetMode(int16_t mode);
    void SetSize(const Vec3& size);
    void SetDirection(const Vec3& radians);
    void SetSpin(const Vec3& radiansPerStep);
    void SetScroll(Vec2 perStep);
    void SetOrigin(Vec2 origin);
    // A component closer to zero than kMinTile becomes ±kMinTile (0 becomes +kMinTile).
    void SetTile(Vec2 tile);

    // Record: one block (id 0) of 84 bytes.
    std::vector<uint8_t> Serialize() const;
    // Reads a record; false (and nothing changes) when it is not a block store with an 84-byte
    // block 0. The scroll step is kept as stored for writing; the working matrices are rebuilt.
    bool Deserialize(std::span<const uint8_t> bytes);

    // Programs texture stage `stage` for drawing: advances the animation by `seconds` (times
    // `aquariumSpeed` when the origin X is kAquariumOrigin) and sets the coordinate source, the
    // transform flags and the inverted texture matrix (identity when it cannot be inverted).
    void Apply(gfx::Device& device, uint32_t stage, double seconds, double aquariumSpeed = 1.0);

    // The matrix Apply inverts for the next draw, before WORLD x VIEW (for testing the static part).
    Matrix StaticTimesRotation() const { return static_ * rotation_; }

private:
    void RebuildStatic();
    void RebuildSteps();
    // Runs the steps the accumulated time holds and keeps the remainder.
    void Advance(double seconds);

    int16_t mode_ = int16_t(Mode::Projected);
    int16_t reserved_ = 0;
    Vec3 size_;
    Vec3 direction_{0.0f};
    Vec3 spin_{0.0f};
    Vec3 scrollStep_{0.0f};
    Vec2 origin_{0.5f, 0.5f};
    Vec2 tile_{1.0f, 1.0f};
    Vec2 scroll_{0.0f, 0.0f};
    int32_t spinning_ = 0;
    int32_t scrolling_ = 0;
    double accumulator_ = 0.0;
    Matrix static_, start_, rotation_, spinStep_, scrollStepMatrix_;
};

}  // namespace orv::scene
