// tools/mkmedia/demo_project.h
#pragma once

#include <filesystem>

namespace orv::mkmedia {

// The demo project's folder under the media folder and the files in it. Every reference the
// project and its scenes store is a bare file name, found beside the file that names it.
inline constexpr const char* kDemoFolder = "demo";
inline constexpr const char* kDemoProjectFile = "demo.p3";
inline constexpr const char* kIntroSceneFile = "intro.x2";
inline constexpr const char* kGardenSceneFile = "garden.x2";
inline constexpr const char* kDemoMusicFile = "demo.mod";

// The project timeline: 20 s looped at 10 keys per second; the intro (slot 0) plays until 8 s
// and again from 16 s, the garden (slot 1) in between.
inline constexpr double kDemoSeconds = 20.0;
inline constexpr double kDemoKeysPerSecond = 10.0;
inline constexpr double kGardenFrom = 8.0, kGardenUntil = 16.0;

// Writes the demo project into FOLDER/demo through the scene and project models and their
// writers: the models and textures its scenes use, the music, "intro.x2", "garden.x2" and
// "demo.p3". Both scenes loop over 16 s with a camera flying an orbit keyed every 2 s, a
// directional, a point and a spot light, fog, and every model bound to a material.
//   intro: a grass ground, a spinning wooden torus, a glass sphere (translucent, sorted), three
//     crates, a monitor showing the "Monitor Cam" (rendering to its texture, id 2101) and a
//     window showing the garden scene (its render target, id 2001); night fog.
//   garden: a grass ground, five wooden rings on stone pedestals around a spinning glass ring
//     (translucent), three balls and a plane mirror behind them; haze; it renders to its texture.
// Prints each file written; false, with a message on stderr, after the first failure.
bool WriteDemoProject(const std::filesystem::path& folder);

// The scenes-as-objects project, in FOLDER/embed: "embed.p3" with scenes A, B, C and D
// ("a.x2" ...; a scene is named by its file) and their cubes. B holds a red cube; A shows B through a link keyed to play at
// speed 1 at key 0 and 2 at key 60 and to go offline at key 30 (6 keys per second); C (a green
// cube) and D (a blue one) show each other. The project shows A for its first 10 s, then C.
inline constexpr const char* kEmbedFolder = "embed";
inline constexpr const char* kEmbedProjectFile = "embed.p3";
inline constexpr double kEmbedSwitchSeconds = 10.0;
bool WriteEmbedProject(const std::filesystem::path& folder);

}  // namespace orv::mkmedia
