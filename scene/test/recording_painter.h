// scene/test/recording_painter.h
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "scene/frame.h"
#include "scene/painter.h"

namespace orv::scene {

// A mesh that writes its device calls to a shared log.
class LoggedMesh : public Mesh {
public:
    LoggedMesh(std::string_view name, std::vector<std::string>* log) : Mesh(name), log_(log) {}
    void RestoreDeviceObjects() override { Note("restore"); }
    void InvalidateDeviceObjects() override { Note("invalidate"); }
    void Release() override { Note("release"); }

private:
    void Note(const char* what) {
        if (log_) log_->push_back(std::string(what) + " " + meshName);
    }
    std::vector<std::string>* log_;
};

// Records what the passes ask of the device. Material slots of a frame's binding decide how it
// draws: 1 opaque, 2 translucent, 3 two effect rows, 4 an effect that defers on its first row.
class RecordingPainter : public Painter {
public:
    Matrix World() const override { return world; }
    void SetWorld(const Matrix& m) override { world = m; }
    MaterialPlan PlanMaterial(Frame& frame, const DrawTime&) override {
        const int32_t slot = frame.materialBinding()->slot;
        return {slot > 0, slot == 2, slot == 3 ? 2 : slot == 4 ? 1 : 0};
    }
    RowResult BeginEffectRow(Frame& frame, const DrawTime&, int32_t row) override {
        log.push_back("row " + std::to_string(row) + " " + frame.frameName());
        return frame.materialBinding()->slot == 4 ? RowResult::Defer : RowResult::Draw;
    }
    void DrawMesh(Frame& frame, const DrawTime&, bool ownMaterials) override {
        log.push_back(std::string(ownMaterials ? "draw " : "draw* ") + frame.frameName());
    }
    void RestoreDefaultState(int32_t) override { ++restores; }
    void BeginTransparentPass() override { log.push_back("blend"); }
    void SetClipPlanes(std::span<const Plane> planes) override {
        log.push_back("clip " + std::to_string(planes.size()));
        lastPlanes.assign(planes.begin(), planes.end());
        if (planes.empty()) lastPlanes.clear();
    }
    std::unique_ptr<Mesh> CreateBoxMesh(std::string_view name, const Vec3& size) override {
        if (!canMakeBoxes) return nullptr;
        auto mesh = std::make_unique<LoggedMesh>(name, nullptr);
        mesh->meshBounds.min = -size * 0.5f;
        mesh->meshBounds.max = size * 0.5f;
        mesh->meshBounds.size = size;
        return mesh;
    }
    std::unique_ptr<Mesh> CreateShapeMesh(std::string_view name, mesh::Mesh shape) override {
        auto mesh = std::make_unique<LoggedMesh>(name, nullptr);
        mesh->meshBounds = shape.ComputeBounds();
        return mesh;
    }

    // The log entries that start with `prefix`.
    std::vector<std::string> Only(const std::string& prefix) const {
        std::vector<std::string> r;
        for (const auto& e : log) {
            if (e.rfind(prefix, 0) == 0) r.push_back(e);
        }
        return r;
    }

    Matrix world;
    bool canMakeBoxes = true;
    std::vector<std::string> log;
    int restores = 0;
    std::vector<Plane> lastPlanes;
};

// A frame named `name` with a logged mesh.
inline std::unique_ptr<Frame> MeshFrame(std::string_view name, std::vector<std::string>* log = nullptr) {
    auto frame = std::make_unique<Frame>(name);
    frame->SetMesh(std::make_unique<LoggedMesh>(name, log));
    return frame;
}

}  // namespace orv::scene
