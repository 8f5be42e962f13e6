// The pictures of the README: runs phonesel in a pseudo-terminal for each scene, reads the screen back
// cell by cell through the terminal emulator and writes it as an SVG (ScreenPicture.h says how it is
// drawn).
//
// Usage: phonesel-picture PHONESEL SAMPLE_LIST OUTPUT_FOLDER
#include "PictureScene.h"

#include "TestKit.h"

#include <cstdio>
#include <exception>
#include <filesystem>

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fputs("Usage: phonesel-picture PHONESEL SAMPLE_LIST OUTPUT_FOLDER\n", stderr);
        return 2;
    }
    try {
        const std::filesystem::path folder = argv[3];
        std::filesystem::create_directories(folder);
        for (const picture::Scene &scene : picture::scenes()) {
            const picture::ScreenCells screen = picture::showScene(scene, argv[1], argv[2]);
            writeFile(folder / scene.file, picture::renderSvg(screen, scene.title));
            std::printf("%s\n", (folder / scene.file).string().c_str());
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "phonesel-picture: %s\n", e.what());
        return 1;
    }
    return 0;
}
