// TerminalCosts: byte counts of a terminal's sequences, worked out once from its terminfo entry with the
// entry's own parameter strings, so every TERM kind is priced by what it really sends.
#include "TerminalCosts.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include <term.h>

namespace {

constexpr int NONE = TerminalCosts::NONE;

// A string capability, or nullptr when the entry lacks it.
const char *capability(const char *name) {
    char *value = tigetstr(name);
    return value == nullptr || value == reinterpret_cast<char *>(-1) ? nullptr : value;
}

// Bytes of a filled-in capability, padding marks ("$<5>") left out; NONE when the entry lacks it.
int costOf(const char *name, int p1 = 0, int p2 = 0) {
    const char *cap = capability(name);
    if (cap == nullptr) return NONE;
    const char *filled = tiparm(cap, p1, p2);
    if (filled == nullptr) return NONE;
    std::string bytes(filled);
    for (auto open = bytes.find("$<"); open != std::string::npos; open = bytes.find("$<")) {
        auto close = bytes.find('>', open);
        if (close == std::string::npos) break;
        bytes.erase(open, close - open + 1);
    }
    return static_cast<int>(bytes.size());
}

// The bytes of sgr0 without the part that is rmacs (a character-set reset a program that never left the
// set needs not send).
int attributeResetBytes() {
    const char *reset = capability("sgr0");
    if (reset == nullptr) return 0;
    std::string bytes = reset;
    if (const char *linesOff = capability("rmacs"); linesOff != nullptr && *linesOff != '\0')
        if (auto at = bytes.find(linesOff); at != std::string::npos) bytes.erase(at, std::strlen(linesOff));
    for (auto open = bytes.find("$<"); open != std::string::npos; open = bytes.find("$<"))
        bytes.erase(open, bytes.find('>', open) - open + 1);
    return static_cast<int>(bytes.size());
}

// Costs of a parameterised capability for counts 0 to n (0 costs nothing).
std::vector<int> byCount(const char *name, int n) {
    std::vector<int> costs(static_cast<std::size_t>(n + 1), 0);
    for (int i = 1; i <= n; ++i)
        costs[static_cast<std::size_t>(i)] = costOf(name, i);
    return costs;
}

// The shortest way to say one colour in SGR parameters: 3N/4N, 9N/10N, 38;5;N/48;5;N, 39/49.
std::string colourParameter(int index, bool foreground) {
    const char *base = foreground ? "3" : "4";
    if (index < 0) return std::string(base) + "9";
    if (index < 8) return base + std::to_string(index);
    if (index < 16) return (foreground ? "9" : "10") + std::to_string(index - 8);
    return std::string(base) + "8;5;" + std::to_string(index);
}

// Bytes of CSI ... m with these parameters.
int sgrBytes(const std::vector<std::string> &parameters) {
    int bytes = 3; // ESC [ ... m
    for (const auto &p : parameters)
        bytes += static_cast<int>(p.size());
    return bytes + std::max(0, static_cast<int>(parameters.size()) - 1);
}

// The parameters that set each attribute of `to` that differs from `from`.
std::vector<std::string> changedParameters(const Pen &from, const Pen &to) {
    std::vector<std::string> out;
    if (from.bold != to.bold) out.push_back(to.bold ? "1" : "22");
    if (from.reverse != to.reverse) out.push_back(to.reverse ? "7" : "27");
    if (from.blink != to.blink) out.push_back(to.blink ? "5" : "25");
    if (from.fg != to.fg) out.push_back(colourParameter(to.fg, true));
    if (from.bg != to.bg) out.push_back(colourParameter(to.bg, false));
    return out;
}

} // namespace

TerminalCosts::TerminalCosts(const std::string &term, int rows, int cols) : rows_(rows), cols_(cols) {
    int error = 0;
    if (setupterm(term.c_str(), 1, &error) != 0) throw std::runtime_error("no terminfo entry for " + term);
    cup_.resize(static_cast<std::size_t>(rows * cols));
    for (int row = 1; row <= rows; ++row)
        for (int col = 1; col <= cols; ++col)
            cup_[static_cast<std::size_t>((row - 1) * cols + col - 1)] =
                row == 1 && col == 1 ? std::min(costOf("home"), costOf("cup", 0, 0))
                                     : costOf("cup", row - 1, col - 1);
    hpa_ = {NONE};
    for (int col = 1; col <= cols; ++col)
        hpa_.push_back(costOf("hpa", col - 1));
    vpa_ = {NONE};
    for (int row = 1; row <= rows; ++row)
        vpa_.push_back(costOf("vpa", row - 1));
    int most = std::max(rows, cols);
    cuf_ = byCount("cuf", most), cub_ = byCount("cub", most);
    cuu_ = byCount("cuu", most), cud_ = byCount("cud", most);
    ech_ = byCount("ech", cols);
    rep_ = {0};
    for (int n = 1; n <= cols; ++n) // rep writes the glyph itself and then n more: count only the n
        rep_.push_back(capability("rep") ? costOf("rep", 'x', n + 1) - 1 : NONE);
    cr_ = costOf("cr"), cuf1_ = costOf("cuf1"), cub1_ = costOf("cub1");
    cuu1_ = costOf("cuu1"), cud1_ = costOf("cud1");
    el_ = costOf("el"), clear_ = costOf("clear"), civis_ = costOf("civis"), cnorm_ = costOf("cnorm");
    bce_ = tigetflag("bce") == 1;
    am_ = tigetflag("am") == 1;
    exit_ = attributeResetBytes() + clear_ + cnorm_ + (capability("rmkx") ? costOf("rmkx") : 0);
    del_curterm(set_curterm(nullptr));
}

TerminalCosts TerminalCosts::repeatingAnyGlyph() const {
    TerminalCosts out = *this;
    out.repeatAnyGlyph_ = true;
    return out;
}

int TerminalCosts::vertical(int fromRow, int toRow) const {
    int n = toRow - fromRow;
    if (n == 0) return 0;
    auto count = static_cast<std::size_t>(n > 0 ? n : -n);
    int stepwise = n > 0 ? (cud1_ == NONE ? NONE : cud1_ * n) : (cuu1_ == NONE ? NONE : cuu1_ * -n);
    int counted = n > 0 ? cud_[count] : cuu_[count];
    return std::min({vpa_[static_cast<std::size_t>(toRow)], stepwise, counted});
}

int TerminalCosts::horizontal(int fromCol, int toCol) const {
    int n = toCol - fromCol;
    if (n == 0) return 0;
    auto count = static_cast<std::size_t>(n > 0 ? n : -n);
    int stepwise = n > 0 ? (cuf1_ == NONE ? NONE : cuf1_ * n) : (cub1_ == NONE ? NONE : cub1_ * -n);
    int counted = n > 0 ? cuf_[count] : cub_[count];
    int fromStart =
        toCol == 1 ? cr_ : cr_ + std::min(cuf_[static_cast<std::size_t>(toCol - 1)], cuf1_ * (toCol - 1));
    return std::min({hpa_[static_cast<std::size_t>(toCol)], stepwise, counted, fromStart});
}

int TerminalCosts::move(int fromRow, int fromCol, int toRow, int toCol) const {
    if (fromCol > cols_) fromCol = cols_; // just wrote the last column: the cursor stands in it
    if (fromRow == toRow && fromCol == toCol) return 0;
    int absolute = cup_[static_cast<std::size_t>((toRow - 1) * cols_ + toCol - 1)];
    return std::min(absolute, vertical(fromRow, toRow) + horizontal(fromCol, toCol));
}

bool TerminalCosts::wraps(int fromRow, int fromCol, int toRow, int toCol) const {
    return am_ && fromCol > cols_ && fromRow < rows_ && toRow == fromRow + 1 && toCol == 1;
}

int TerminalCosts::sgr(const Pen &from, const Pen &to) {
    if (from == to) return 0;
    // Either change what differs, or reset (an empty first parameter) and set what is not default.
    std::vector<std::string> reset = changedParameters(Pen{}, to);
    reset.insert(reset.begin(), "");
    if (reset.size() == 1) reset.clear();
    return std::min(sgrBytes(changedParameters(from, to)), sgrBytes(reset));
}

int TerminalCosts::repeat(int count, const std::string &glyph) const {
    return glyph.size() == 1 || repeatAnyGlyph_ ? rep_[static_cast<std::size_t>(count)] : NONE;
}

int TerminalCosts::eraseChars(int count) const {
    return ech_[static_cast<std::size_t>(count)];
}
