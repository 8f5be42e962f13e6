// The README's pictures as readers see them. Each committed picture in doc/images must be what the
// picture tool makes from the program now, and drawn by a browser engine (headless Chromium, as the
// README's page shows it: an <img> on a page) and by librsvg, it must show the program's screen cell
// for cell: every cell's background in the screen's colour, blank cells blank (no ghost blocks, no
// text smeared into them), ink in every glyph's cell in its colour, the frame's lines in their
// columns and rows meeting their neighbours at the cell's edges, the cursor in its cell, and the
// picture opaque to its edge. Pixel coordinates count from 0; rows and columns from 1.
#include "PictureScene.h"
#include "ScreenPicture.h"
#include "TestKit.h"

#include <gtest/gtest.h>

#include <png.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

namespace fs = std::filesystem;
using picture::BORDER;
using picture::CELL_HEIGHT;
using picture::CELL_WIDTH;
using picture::ScreenCell;
using picture::ScreenCells;

constexpr int RENDER_TIMEOUT_MS = 90000;
// The page the picture is shown on, in a colour the picture never uses, so that any pixel of the
// picture that lets the page through shows.
constexpr std::uint32_t PAGE_COLOUR = 0xFF00FF;
constexpr int PAGE_MARGIN = 16;
// How far a pixel's channel may be from a colour and still be that colour.
constexpr int TOLERANCE = 24;

struct Rgb {
    int r, g, b;
};

Rgb rgbOf(std::uint32_t colour) {
    return {static_cast<int>(colour >> 16 & 0xFF), static_cast<int>(colour >> 8 & 0xFF),
            static_cast<int>(colour & 0xFF)};
}

std::string describe(Rgb c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
    return text;
}

int distance(Rgb a, Rgb b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// How far a pixel is from every blend of the background with the foreground (the glyphs' smoothed
// edges), and how much of the foreground the nearest blend has, from 0 to 1.
std::pair<int, double> blendOf(Rgb pixel, Rgb bg, Rgb fg) {
    const double dr = fg.r - bg.r, dg = fg.g - bg.g, db = fg.b - bg.b, span = dr * dr + dg * dg + db * db;
    double share = 0;
    if (span > 0)
        share = std::clamp(((pixel.r - bg.r) * dr + (pixel.g - bg.g) * dg + (pixel.b - bg.b) * db) / span,
                           0.0, 1.0);
    const Rgb nearest = {static_cast<int>(bg.r + share * dr + 0.5), static_cast<int>(bg.g + share * dg + 0.5),
                         static_cast<int>(bg.b + share * db + 0.5)};
    return {distance(pixel, nearest), share};
}

// A picture as a renderer drew it: RGBA pixels, row by row.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;

    Rgb at(int x, int y) const {
        const unsigned char *p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
        return {p[0], p[1], p[2]};
    }
    int alpha(int x, int y) const { return rgba[(static_cast<std::size_t>(y) * width + x) * 4 + 3]; }
};

std::optional<Image> readPng(const fs::path &path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return std::nullopt;
    png.format = PNG_FORMAT_RGBA;
    Image image{static_cast<int>(png.width), static_cast<int>(png.height), {}};
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
        png_image_free(&png);
        return std::nullopt;
    }
    return image;
}

// The program of that name on PATH, if there is one.
std::optional<fs::path> onPath(const std::string &name) {
    const char *path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const fs::path candidate = fs::path(folder.empty() ? "." : folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

// Runs a program in its own process group with standard input from /dev/null and its output in the
// log, in the environment with these changes; the group is ended when the program ends or after the
// time limit. True when it exited with status 0.
bool runProgram(const std::vector<std::string> &command, const std::map<std::string, std::string> &env,
                const fs::path &workDir, const fs::path &log) {
    std::vector<std::string> environment;
    for (char **e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (!env.contains(entry.substr(0, entry.find('=')))) environment.push_back(entry);
    }
    for (const auto &[name, value] : env)
        environment.push_back(name + "=" + value);
    std::vector<char *> argv, envp;
    for (const std::string &a : command)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string &e : environment)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        ::setpgid(0, 0);
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (in < 0 || out < 0 || ::chdir(workDir.c_str()) != 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(RENDER_TIMEOUT_MS);
    bool ended = false;
    while (!(ended = ::waitpid(pid, &status, WNOHANG) == pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::kill(-pid, SIGKILL); // what the program left running of its own
    if (!ended) ::waitpid(pid, &status, 0);
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string tail(const fs::path &log) {
    std::string text = readFile(log);
    return text.size() > 2000 ? "..." + text.substr(text.size() - 2000) : text;
}

// A file: URL of a local path, every byte but the unreserved ones percent-encoded.
std::string fileUrl(const fs::path &path) {
    std::string url = "file://";
    for (unsigned char c : fs::absolute(path).string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            url += escaped;
        }
    }
    return url;
}

// What a renderer made of a picture: the image, where the picture lies in it, and what went wrong.
struct Drawing {
    std::optional<Image> image;
    int left = 0;
    int top = 0;
    std::string problem; // empty when the renderer drew the picture
};

// A renderer: its name, its program, and how it draws an SVG of the given size into a PNG.
struct Renderer {
    std::string name;
    std::string program;
    Drawing (*draw)(const fs::path &program, const fs::path &svg, int width, int height,
                    const fs::path &work);
};

// Chromium as a reader's browser shows the README: the picture as an <img> on a page. The sandbox is
// off because Chromium refuses it to root and many containers cannot give it; the page is our own.
Drawing drawWithChromium(const fs::path &program, const fs::path &svg, int width, int height,
                         const fs::path &work) {
    fs::copy_file(svg, work / "picture.svg", fs::copy_options::overwrite_existing);
    char page[256];
    std::snprintf(page, sizeof page,
                  "<!doctype html><html><body style=\"margin:0;background:#%06X\">"
                  "<img src=\"picture.svg\" style=\"display:block;margin:%dpx\"></body></html>\n",
                  static_cast<unsigned>(PAGE_COLOUR), PAGE_MARGIN);
    writeFile(work / "page.html", page);
    const fs::path png = work / "chromium.png", log = work / "chromium.log";
    const std::string size =
        std::to_string(width + 2 * PAGE_MARGIN) + "," + std::to_string(height + 2 * PAGE_MARGIN);
    const bool ran =
        runProgram({program.string(), "--headless", "--no-sandbox", "--disable-gpu",
                    "--disable-dev-shm-usage", "--no-first-run", "--no-default-browser-check",
                    "--disable-extensions", "--disable-lcd-text", "--hide-scrollbars",
                    "--force-device-scale-factor=1", "--user-data-dir=" + (work / "profile").string(),
                    "--window-size=" + size, "--screenshot=" + png.string(), fileUrl(work / "page.html")},
                   {{"HOME", work.string()},
                    {"XDG_CONFIG_HOME", (work / "config").string()},
                    {"XDG_CACHE_HOME", (work / "cache").string()}},
                   work, log);
    Drawing drawing{readPng(png), PAGE_MARGIN, PAGE_MARGIN, ""};
    if (!ran || !drawing.image) drawing.problem = "chromium made no screenshot:\n" + tail(log);
    return drawing;
}

// librsvg's own converter, on a background of the page's colour.
Drawing drawWithLibrsvg(const fs::path &program, const fs::path &svg, int, int, const fs::path &work) {
    char background[8];
    std::snprintf(background, sizeof background, "#%06X", static_cast<unsigned>(PAGE_COLOUR));
    const fs::path png = work / "librsvg.png", log = work / "librsvg.log";
    const bool ran =
        runProgram({program.string(), "--background-color", background, "-o", png.string(), svg.string()}, {},
                   work, log);
    Drawing drawing{readPng(png), 0, 0, ""};
    if (!ran || !drawing.image) drawing.problem = "rsvg-convert made no picture:\n" + tail(log);
    return drawing;
}

const Renderer RENDERERS[] = {{"chromium", "chromium", drawWithChromium},
                              {"librsvg", "rsvg-convert", drawWithLibrsvg}};

// Why the renderer cannot run at all here, found when it failed to draw a picture: it cannot draw
// even the smallest one either. Nothing when it can, and its failure is the picture's.
std::optional<std::string> cannotRun(const Renderer &renderer, const fs::path &program) {
    ScratchDir work;
    writeFile(work / "probe.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">"
                                  "<rect width=\"8\" height=\"8\" fill=\"#000000\"/></svg>\n");
    const Drawing probe = renderer.draw(program, work / "probe.svg", 8, 8, work.path());
    if (probe.problem.empty()) return std::nullopt;
    return renderer.program + " cannot draw even the smallest picture here: " + probe.problem;
}

// --- what the drawing must show ---

// The cells that break a rule, each with what was seen there, and a map of the screen marking them.
class Findings {
public:
    explicit Findings(const ScreenCells &screen) : screen_(screen) {}
    void add(int row, int column, const std::string &what) {
        if (marked_.insert({row, column}).second && notes_.size() < 12)
            notes_.push_back("row " + std::to_string(row) + " column " + std::to_string(column) + " \"" +
                             screen_.at(row, column).text + "\": " + what);
    }
    void addPicture(const std::string &what) { notes_.insert(notes_.begin(), what); }
    bool empty() const { return marked_.empty() && notes_.empty(); }
    // The failing cells as X on a map of the screen's text, then the first findings.
    std::string report() const {
        std::ostringstream out;
        out << marked_.size() << " cells differ from the screen (X):\n";
        for (int row = 1; row <= screen_.rows; ++row) {
            out << (row < 10 ? " " : "") << row << " ";
            for (int column = 1; column <= screen_.cols; ++column)
                out << (marked_.contains({row, column}) ? "X" : screen_.at(row, column).text);
            out << "\n";
        }
        for (const std::string &note : notes_)
            out << "  " << note << "\n";
        return out.str();
    }

private:
    const ScreenCells &screen_;
    std::set<std::pair<int, int>> marked_;
    std::vector<std::string> notes_;
};

// One cell's pixels in the drawing.
struct CellView {
    const Image &image;
    int left, top; // the cell's top left pixel in the image
    Rgb at(int x, int y) const { return image.at(left + x, top + y); }
};

CellView cellView(const Drawing &drawing, int row, int column) {
    return {*drawing.image, drawing.left + BORDER + (column - 1) * CELL_WIDTH,
            drawing.top + BORDER + (row - 1) * CELL_HEIGHT};
}

Rgb bgOf(const ScreenCell &cell) {
    return rgbOf(picture::PALETTE[cell.bg]);
}
Rgb fgOf(const ScreenCell &cell) {
    return rgbOf(picture::PALETTE[cell.fg]);
}

bool isCursor(const ScreenCells &screen, int row, int column) {
    return screen.cursor.shown && screen.cursor.row == row && screen.cursor.column == column;
}

// Characters that cover most of their cell, whose background may not show.
bool coversItsCell(const ScreenCell &cell) {
    static const std::set<std::string> blocks = {"█", "▀", "▄", "▌", "▐", "░", "▒", "▓"};
    return blocks.contains(cell.text);
}

// The frame's characters by the lines that leave the cell: up, right, down, left; 2 for a double line.
struct Arms {
    int up, right, down, left;
};
const std::map<std::string, Arms> FRAME_CHARACTERS = {
    {"═", {0, 2, 0, 2}}, {"║", {2, 0, 2, 0}}, {"╔", {0, 2, 2, 0}},
    {"╗", {0, 0, 2, 2}}, {"╚", {2, 2, 0, 0}}, {"╝", {2, 0, 0, 2}},
};

// The picture has its size, lies where it was put, and is opaque: the page shows all around it and
// nowhere inside its border.
void checkOpaque(const Drawing &drawing, const ScreenCells &screen, Findings &findings) {
    const Image &image = *drawing.image;
    const int width = picture::pictureWidth(screen), height = picture::pictureHeight(screen);
    if (image.width != width + 2 * drawing.left || image.height != height + 2 * drawing.top) {
        findings.addPicture("the drawing is " + std::to_string(image.width) + "x" +
                            std::to_string(image.height) + ", not the picture's " + std::to_string(width) +
                            "x" + std::to_string(height) + " with a margin of " +
                            std::to_string(drawing.left));
        return;
    }
    int pageInside = 0, borderWrong = 0, pageOutside = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const int px = x - drawing.left, py = y - drawing.top;
            const bool inside = px >= 0 && py >= 0 && px < width && py < height;
            const bool inBorder =
                inside && (px < BORDER || py < BORDER || px >= width - BORDER || py >= height - BORDER);
            const Rgb seen = image.at(x, y);
            if (!inside && distance(seen, rgbOf(PAGE_COLOUR)) > TOLERANCE) ++pageOutside;
            if (inside && (image.alpha(x, y) != 255 || distance(seen, rgbOf(PAGE_COLOUR)) <= TOLERANCE * 4))
                ++pageInside;
            if (inBorder && distance(seen, rgbOf(picture::BORDER_COLOUR)) > TOLERANCE) ++borderWrong;
        }
    if (pageOutside > 0)
        findings.addPicture(std::to_string(pageOutside) + " pixels around the picture are not the page's");
    if (pageInside > 0)
        findings.addPicture(std::to_string(pageInside) + " pixels of the picture let the page through");
    if (borderWrong > 0)
        findings.addPicture(std::to_string(borderWrong) +
                            " pixels of the picture's border are not its colour");
}

// Most of every cell shows the screen's background colour there (all but the block characters).
void checkBackgrounds(const Drawing &drawing, const ScreenCells &screen, Findings &findings) {
    for (int row = 1; row <= screen.rows; ++row)
        for (int column = 1; column <= screen.cols; ++column) {
            const ScreenCell &cell = screen.at(row, column);
            if (coversItsCell(cell)) continue;
            const CellView view = cellView(drawing, row, column);
            int background = 0;
            for (int y = 0; y < CELL_HEIGHT; ++y)
                for (int x = 0; x < CELL_WIDTH; ++x)
                    if (distance(view.at(x, y), bgOf(cell)) <= TOLERANCE) ++background;
            if (background * 2 < CELL_WIDTH * CELL_HEIGHT)
                findings.add(row, column,
                             "only " + std::to_string(background) + " of its pixels show its background " +
                                 describe(bgOf(cell)) + "; its middle shows " +
                                 describe(view.at(CELL_WIDTH / 2, CELL_HEIGHT / 2)));
        }
}

// Inside its edge (a glyph may reach a pixel into its neighbours), a blank cell is all background,
// and any other cell shows only blends of its background and foreground, with some ink of its own.
void checkInk(const Drawing &drawing, const ScreenCells &screen, Findings &findings) {
    for (int row = 1; row <= screen.rows; ++row)
        for (int column = 1; column <= screen.cols; ++column) {
            const ScreenCell &cell = screen.at(row, column);
            if (isCursor(screen, row, column)) continue;
            const CellView view = cellView(drawing, row, column);
            const bool blank = cell.text == " ";
            int ink = 0, stray = 0;
            Rgb strayColour{};
            for (int y = 1; y < CELL_HEIGHT - 1; ++y)
                for (int x = 1; x < CELL_WIDTH - 1; ++x) {
                    const auto [off, share] =
                        blendOf(view.at(x, y), bgOf(cell), blank ? bgOf(cell) : fgOf(cell));
                    if (off > TOLERANCE && stray++ == 0) strayColour = view.at(x, y);
                    if (share >= 0.5) ++ink;
                }
            if (stray > 0)
                findings.add(
                    row, column,
                    std::to_string(stray) + " pixels such as " + describe(strayColour) + " that are not " +
                        (blank ? "its background " + describe(bgOf(cell))
                               : "blends of " + describe(bgOf(cell)) + " and " + describe(fgOf(cell))));
            else if (!blank && cell.fg != cell.bg && ink < 2)
                findings.add(row, column, "no ink in " + describe(fgOf(cell)));
        }
}

// The runs of foreground pixels along a line of the cell's edge, if they lie symmetrically about the
// edge's middle; -1 when they do not.
int symmetricRuns(const std::vector<bool> &ink) {
    int runs = 0;
    for (std::size_t i = 0; i < ink.size(); ++i) {
        if (ink[i] != ink[ink.size() - 1 - i]) return -1;
        if (ink[i] && (i == 0 || !ink[i - 1])) ++runs;
    }
    return runs;
}

// Every frame character's lines leave its cell at the middle of the edges they cross, as many as the
// character has (two for a double line), and at no other edge: so every bar stands in its column and
// meets the next cell's.
void checkFrame(const Drawing &drawing, const ScreenCells &screen, Findings &findings) {
    for (int row = 1; row <= screen.rows; ++row)
        for (int column = 1; column <= screen.cols; ++column) {
            const ScreenCell &cell = screen.at(row, column);
            const auto arms = FRAME_CHARACTERS.find(cell.text);
            if (arms == FRAME_CHARACTERS.end()) continue;
            const CellView view = cellView(drawing, row, column);
            auto edge = [&](int x0, int y0, int dx, int dy, int length) {
                std::vector<bool> ink;
                for (int i = 0; i < length; ++i)
                    ink.push_back(distance(view.at(x0 + i * dx, y0 + i * dy), fgOf(cell)) <= TOLERANCE);
                return symmetricRuns(ink);
            };
            const std::pair<const char *, std::pair<int, int>> edges[] = {
                {"top", {edge(0, 0, 1, 0, CELL_WIDTH), arms->second.up}},
                {"bottom", {edge(0, CELL_HEIGHT - 1, 1, 0, CELL_WIDTH), arms->second.down}},
                {"left", {edge(0, 0, 0, 1, CELL_HEIGHT), arms->second.left}},
                {"right", {edge(CELL_WIDTH - 1, 0, 0, 1, CELL_HEIGHT), arms->second.right}},
            };
            for (const auto &[name, seenAndWanted] : edges)
                if (seenAndWanted.first != seenAndWanted.second)
                    findings.add(row, column,
                                 std::string("at its ") + name + " edge " +
                                     (seenAndWanted.first < 0
                                          ? "lines off the middle"
                                          : std::to_string(seenAndWanted.first) + " lines") +
                                     " where the screen has " + std::to_string(seenAndWanted.second));
        }
}

// The cursor shows in its cell: the cell's bottom pixel row is in the cursor's colour.
void checkCursor(const Drawing &drawing, const ScreenCells &screen, Findings &findings) {
    if (!screen.cursor.shown) return;
    const int row = screen.cursor.row, column = screen.cursor.column;
    const CellView view = cellView(drawing, row, column);
    for (int x = 1; x < CELL_WIDTH - 1; ++x)
        if (distance(view.at(x, CELL_HEIGHT - 1), fgOf(screen.at(row, column))) > TOLERANCE) {
            findings.add(row, column,
                         "the cursor does not show: its bottom is " + describe(view.at(x, CELL_HEIGHT - 1)));
            return;
        }
}

std::string sceneName(const picture::Scene &scene) {
    std::string name = fs::path(scene.file).stem().string();
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

// The screen of a scene, from the program as built.
ScreenCells screenOf(const picture::Scene &scene) {
    return picture::showScene(scene, PHONESEL_BINARY, SAMPLE_LIST);
}

// Keeps a drawing for a look in the build's drawn-pictures folder; says where, or why it could not.
std::string keep(const fs::path &drawing, const std::string &name) {
    const fs::path kept = fs::path(DRAWN_DIR) / name;
    std::error_code error;
    fs::create_directories(kept.parent_path(), error);
    if (!error) fs::copy_file(drawing, kept, fs::copy_options::overwrite_existing, error);
    return error ? "not kept: " + error.message() : kept.string();
}

// --- the tests ---

class CommittedPicture : public ::testing::TestWithParam<picture::Scene> {};

TEST_P(CommittedPicture, IsWhatTheToolMakesOfTheProgramNow) {
    const picture::Scene &scene = GetParam();
    const std::string committed = readFile(fs::path(PICTURES_DIR) / scene.file);
    ASSERT_FALSE(committed.empty()) << "doc/images/" << scene.file << " is missing";
    const std::string fresh = picture::renderSvg(screenOf(scene), scene.title);
    EXPECT_TRUE(committed == fresh) << "doc/images/" << scene.file
                                    << " no longer matches what the program shows. Regenerate the pictures "
                                       "with: bash tools/make-pictures.sh (or build the target `pictures`), "
                                       "look at them, and commit doc/images.";
}

INSTANTIATE_TEST_SUITE_P(Readme, CommittedPicture, ::testing::ValuesIn(picture::scenes()),
                         [](const auto &info) { return sceneName(info.param); });

struct DrawnCase {
    picture::Scene scene;
    Renderer renderer;
};

class DrawnPicture : public ::testing::TestWithParam<DrawnCase> {};

TEST_P(DrawnPicture, ShowsTheProgramsScreenCellForCell) {
    const auto &[scene, renderer] = GetParam();
    const auto program = onPath(renderer.program);
    if (!program)
        GTEST_SKIP() << renderer.program << " is not installed (scripts/install-deps.sh installs it)";

    const ScreenCells screen = screenOf(scene);
    ScratchDir work;
    const Drawing drawing =
        renderer.draw(*program, fs::path(PICTURES_DIR) / scene.file, picture::pictureWidth(screen),
                      picture::pictureHeight(screen), work.path());
    if (!drawing.problem.empty()) {
        if (const auto reason = cannotRun(renderer, *program)) GTEST_SKIP() << *reason;
        FAIL() << drawing.problem;
    }
    const std::string kept =
        keep(work / (renderer.name + ".png"), sceneName(scene) + "-" + renderer.name + ".png");

    Findings opaque(screen);
    checkOpaque(drawing, screen, opaque);
    ASSERT_TRUE(opaque.empty()) << "The picture is not drawn opaque at its size (" << kept << "):\n"
                                << opaque.report();
    const std::pair<const char *, void (*)(const Drawing &, const ScreenCells &, Findings &)> rules[] = {
        {"Every cell shows the screen's background colour", checkBackgrounds},
        {"Blank cells are blank; the others show only their colours and some ink", checkInk},
        {"Every frame line stands in its column and row and meets the next cell's", checkFrame},
        {"The cursor shows in its cell", checkCursor},
    };
    for (const auto &[rule, check] : rules) {
        Findings findings(screen);
        check(drawing, screen, findings);
        EXPECT_TRUE(findings.empty()) << rule << ", drawn by " << renderer.name << " (" << kept << "):\n"
                                      << findings.report();
    }
}

std::vector<DrawnCase> drawnCases() {
    std::vector<DrawnCase> cases;
    for (const picture::Scene &scene : picture::scenes())
        for (const Renderer &renderer : RENDERERS)
            cases.push_back({scene, renderer});
    return cases;
}

void PrintTo(const DrawnCase &drawn, std::ostream *out) {
    *out << drawn.scene.file << " drawn by " << drawn.renderer.name;
}

INSTANTIATE_TEST_SUITE_P(Readme, DrawnPicture, ::testing::ValuesIn(drawnCases()), [](const auto &info) {
    return sceneName(info.param.scene) + "_in_" + info.param.renderer.name;
});

} // namespace

namespace picture {
void PrintTo(const Scene &scene, std::ostream *out) {
    *out << scene.file;
}
} // namespace picture
