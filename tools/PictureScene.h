// PictureScene: the screens the README shows, each with the keys that lead the program to it, and
// the run of the program in a pseudo-terminal that reads the screen back. Rows count from 1.
#pragma once

#include "ScreenPicture.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class PtySession;

namespace picture {

// A picture: its file in doc/images, its title, the terminal's size and the keys that lead to it.
struct Scene {
    std::string file;
    std::string title;
    int rows;
    int cols;
    std::function<void(PtySession &)> drive;
};

// The README's pictures.
const std::vector<Scene> &scenes();

// Runs the program in a fresh folder holding the sample list, drives it to the scene and reads the
// screen; throws std::runtime_error when the program never shows it.
ScreenCells showScene(const Scene &scene, const std::filesystem::path &program,
                      const std::filesystem::path &sampleList);

} // namespace picture
