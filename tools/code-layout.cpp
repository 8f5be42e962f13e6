// The layout of the code a session runs: runs phonesel through the entry tracer (a breakpoint on every
// function of its symbol table) in the sessions people have (start, moves up and down the menu, then Esc, on
// three terminal kinds; and Enter, which starts the service's program), finds in the program's link map the
// input sections those instructions lie in, and writes a linker script that gathers them at the front of the
// program's code. A start then maps the pages of that code and few others: the library code the program links
// but a session does not run (the setup questions, the error reports, the C library's wide-character, locale
// and loader code) stays on disk.
//
// String functions the C library picks by processor at start come in one copy per instruction set;
// the session runs one of them, so every copy of each one it used is gathered too, grouped by
// instruction set, so that each processor's own copies sit together.
//
// Usage: phonesel-code-layout TRACER PHONESEL LINK_MAP SAMPLE_LIST OUTPUT_SCRIPT
#include "PtySession.h"
#include "TestKit.h"

#include <elf.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

// One input section of the link map's code: its name, the file it came from, its place and size.
struct InputSection {
    std::string name;
    std::string file;
    std::uintptr_t address = 0;
    std::uintptr_t size = 0;
};

// The input sections of every output section whose name starts with `prefix` (".text", ".rodata"), in
// address order. The map gives an input section on one line ("name address size file"), or its name
// alone on one line and the rest on the next when the name is long.
std::vector<InputSection> readInputSections(const std::filesystem::path &linkMap, const std::string &prefix) {
    std::ifstream in(linkMap);
    if (!in) throw std::runtime_error("cannot read the link map " + linkMap.string());
    std::vector<InputSection> sections;
    bool inCode = false;
    std::string pendingName;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == '.') {
            inCode = line.starts_with(prefix);
            pendingName.clear();
            continue;
        }
        if (!inCode || line.size() < 2 || line[0] != ' ') continue;
        std::istringstream fields(line);
        std::string first;
        fields >> first;
        std::string name = pendingName;
        if (line[1] == '.') {
            name = first;
            if (!(fields >> first)) {
                pendingName = name;
                continue;
            }
        }
        pendingName.clear();
        std::string size, file;
        if (name.empty() || !first.starts_with("0x") || !(fields >> size) || !size.starts_with("0x"))
            continue;
        std::getline(fields >> std::ws, file);
        InputSection section{name, file, std::stoull(first, nullptr, 16), std::stoull(size, nullptr, 16)};
        if (section.size > 0 && !file.empty()) sections.push_back(section);
    }
    std::sort(sections.begin(), sections.end(),
              [](const InputSection &a, const InputSection &b) { return a.address < b.address; });
    return sections;
}

// Where the functions of a program's symbol table start, as offsets from its lowest address (where its
// file starts in memory; the link map's addresses less the same are offsets too).
struct FunctionEntries {
    std::uintptr_t lowest = UINTPTR_MAX;
    std::uintptr_t start = 0; // where the program starts running
    std::vector<std::uintptr_t> offsets;
};

FunctionEntries functionEntries(const std::filesystem::path &program) {
    const std::string file = readFileBytes(program);
    Elf64_Ehdr header{};
    if (file.size() < sizeof header) throw std::runtime_error("not a program: " + program.string());
    std::memcpy(&header, file.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        throw std::runtime_error("not a 64-bit ELF program: " + program.string());
    // Each table read is checked against the file's size first.
    auto read = [&](std::uint64_t offset, auto &value) {
        if (offset > file.size() || file.size() - offset < sizeof value)
            throw std::runtime_error("a table runs past the end of " + program.string());
        std::memcpy(&value, file.data() + offset, sizeof value);
    };
    FunctionEntries entries;
    entries.start = header.e_entry;
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        read(header.e_phoff + std::uint64_t{i} * header.e_phentsize, segment);
        if (segment.p_type == PT_LOAD)
            entries.lowest = std::min<std::uintptr_t>(entries.lowest, segment.p_vaddr & ~0xfffULL);
    }
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section{};
        read(header.e_shoff + std::uint64_t{i} * header.e_shentsize, section);
        if (section.sh_type != SHT_SYMTAB || section.sh_entsize == 0) continue;
        for (std::uint64_t at = 0; at + sizeof(Elf64_Sym) <= section.sh_size; at += section.sh_entsize) {
            Elf64_Sym symbol{};
            read(section.sh_offset + at, symbol);
            const int type = ELF64_ST_TYPE(symbol.st_info);
            if ((type == STT_FUNC || type == STT_GNU_IFUNC) && symbol.st_shndx != SHN_UNDEF &&
                symbol.st_value >= entries.lowest)
                entries.offsets.push_back(symbol.st_value - entries.lowest);
        }
    }
    entries.start -= entries.lowest;
    std::vector<std::uintptr_t> &offsets = entries.offsets;
    if (offsets.empty())
        throw std::runtime_error("no function symbols in " + program.string() + " (stripped?)");
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    return entries;
}

// A session: the terminal kind, what is typed once the menu is up (Enter or Esc ends it), and the
// wait for the rest of a key sequence set in ESCDELAY, as on a slow connection (empty: not set).
struct Session {
    std::string term;
    bool enter = false;
    std::string escDelay;
};

// The stand-in for the service's program that Enter starts.
constexpr const char *SERVICE_PROGRAM = "#!/bin/sh\nexit 0\n";

// What a session types once the menu is up: Down, then Up, so many times each, then the key that ends
// it; how long the program may take for anything, and how long a quiet after each key must be.
struct Keys {
    int downs;
    int ups;
    VTermKey last;
    int patienceMs;
    int quietMs;
};

// Starts the program as `options` say, waits for the menu, types `keys` and waits for the program to
// end with status 0; a program that does otherwise ends the tool with `what` in the report.
void playMenu(const PtyOptions &options, const Keys &keys, const std::string &what) {
    PtySession pty(options);
    if (!pty.waitFor([](const PtySession &t) { return !t.rowTextTrimmed(25).empty(); }, keys.patienceMs))
        throw std::runtime_error(what + ": the menu never came up:\n" + pty.screenDump());
    pty.waitForQuiet(3 * keys.quietMs, keys.patienceMs);
    for (const auto &[key, times] :
         {std::pair{VTERM_KEY_DOWN, keys.downs}, std::pair{VTERM_KEY_UP, keys.ups}})
        for (int i = 0; i < times; ++i) {
            pty.sendKey(key);
            pty.waitForQuiet(keys.quietMs, keys.patienceMs);
        }
    pty.sendKey(keys.last);
    const ExitStatus status = pty.waitForExit(keys.patienceMs);
    if (!status.exitedWith(0))
        throw std::runtime_error(what + " " + status.describe() + ":\n" + pty.screenDump());
}

// Runs one session through the tracer, with breakpoints at `entries` (a file of them), and returns the
// offsets of the functions it entered.
std::set<std::uintptr_t> traceSession(const std::string &tracer, const std::string &phonesel,
                                      const std::filesystem::path &entries, const std::string &sampleList,
                                      const Session &session) {
    ScratchDir folder;
    writeFile(folder / "tlfdata", readFileBytes(sampleList));
    std::filesystem::create_directory(folder / "bin");
    writeFile(folder / "bin" / "prodigy", SERVICE_PROGRAM);
    std::filesystem::permissions(folder / "bin" / "prodigy", std::filesystem::perms::owner_all);
    const std::filesystem::path reached = folder / "reached";
    PtyOptions options{
        .program = tracer, .args = {reached.string(), entries.string(), phonesel}, .workDir = folder.path()};
    options.setEnv("TERM", session.term).setEnv("PATH", (folder / "bin").string() + ":/usr/bin:/bin");
    if (!session.escDelay.empty()) options.setEnv("ESCDELAY", session.escDelay);
    options.unsetEnv("COMSPEC");
    // Each first call of a function stops in the tracer.
    playMenu(options, {7, 7, session.enter ? VTERM_KEY_ENTER : VTERM_KEY_ESCAPE, 20000, 100},
             "the session on " + session.term);
    std::set<std::uintptr_t> ran;
    std::istringstream lines(readFileBytes(reached));
    for (std::string line; std::getline(lines, line);)
        ran.insert(std::stoull(line, nullptr, 16));
    if (ran.empty()) throw std::runtime_error("the tracer saw no function entered on " + session.term);
    return ran;
}

// Runs one session (seven moves, then Esc, with ESCDELAY set) under valgrind's memory tracer and returns the
// offsets of every byte of the program's file that it read; empty when valgrind is not installed. The trace
// starts with the program's first instruction, which gives where valgrind loaded it.
std::set<std::uintptr_t> traceDataReads(const std::string &phonesel, std::uintptr_t start,
                                        const std::string &sampleList) {
    if (!shell("command -v valgrind >/dev/null")) {
        std::printf(
            "valgrind is not installed: only the read-only data of the files whose code ran is gathered\n");
        return {};
    }
    ScratchDir folder;
    writeFile(folder / "tlfdata", readFileBytes(sampleList));
    const std::filesystem::path trace = folder / "reads";
    PtyOptions options{.program = "valgrind",
                       .args = {"--tool=lackey", "--trace-mem=yes", "--log-file=" + trace.string(), phonesel},
                       .workDir = folder.path()};
    options.setEnv("ESCDELAY", "300");
    playMenu(options, {7, 0, VTERM_KEY_ESCAPE, 60000, 200}, "the session under valgrind");
    std::set<std::uintptr_t> reads;
    std::istringstream lines(readFileBytes(trace));
    std::uintptr_t base = 0;
    bool started = false;
    for (std::string line; std::getline(lines, line);) {
        // "I  addr,size" for an instruction, " L addr,size" for a load, " M addr,size" for a change; the
        // rest is valgrind's own report.
        const bool instruction = line.starts_with("I  "),
                   read = line.starts_with(" L ") || line.starts_with(" M ");
        if (!(instruction || read) || line.find(',') == std::string::npos) continue;
        const std::uintptr_t address = std::stoull(line.substr(3, line.find(',') - 3), nullptr, 16);
        if (!started && instruction) {
            base = address - start;
            started = true;
        } else if (started && read && address >= base) {
            reads.insert(address - base);
        }
    }
    return reads;
}

// "libc.a" and "strlen-evex.o" of ".../libc.a(strlen-evex.o)"; empty when the file is no archive's.
std::pair<std::string, std::string> archiveMember(const std::string &file) {
    const std::size_t open = file.rfind('(');
    if (open == std::string::npos || !file.ends_with(')')) return {};
    const std::string archive = std::filesystem::path(file.substr(0, open)).filename().string();
    if (!archive.ends_with(".a")) return {};
    return {archive, file.substr(open + 1, file.size() - open - 2)};
}

// `name` without one suffix of the compiler's copies of a function (".constprop.0", ".isra.0",
// ".lto_priv.0", ".part.0", ".cold", ".localalias"), or unchanged when it has none.
std::string withoutOneCopySuffix(const std::string &name) {
    // The copy's number, when it has one: ".0" of ".constprop.0".
    std::size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1])))
        --digits;
    const std::size_t end =
        digits < name.size() && digits > 0 && name[digits - 1] == '.' ? digits - 1 : name.size();
    for (const char *suffix : {".constprop", ".isra", ".lto_priv", ".part", ".cold", ".localalias"})
        if (std::string_view(name).substr(0, end).ends_with(suffix))
            return name.substr(0, end - std::strlen(suffix));
    return name;
}

// A function's section name without the suffixes of the compiler's copies of it: the rule then holds
// the function and all its copies.
std::string withoutCopySuffixes(std::string name) {
    for (std::string shorter = withoutOneCopySuffix(name); shorter != name;
         shorter = withoutOneCopySuffix(name))
        name = shorter;
    return name;
}

// The linker-script rule that picks `section` out of its file.
std::string ruleFor(const InputSection &section) {
    const auto [archive, member] = archiveMember(section.file);
    if (!archive.empty()) return "*" + archive + ":" + member + "(" + section.name + ")";
    const std::string base = withoutCopySuffixes(section.name);
    // A function of its own section, wherever the link put it (the whole-program step names its
    // files afresh each time).
    if (base != ".text" && base != ".text.startup" && base != ".text.unlikely" && base != ".text.hot")
        return "*(" + base + " " + base + ".*)";
    return "*" + std::filesystem::path(section.file).filename().string() + "(" + section.name + ")";
}

// The C library's name for a member's function: "strlen" of "strlen.o" and of "strlen-evex.o".
std::string memberFunction(const std::string &member) {
    return member.substr(0, std::min(member.find('-'), member.rfind(".o")));
}

// Every copy of each processor-picked function that the session ran, grouped by instruction set (the
// section name: ".text.avx", ".text.evex", ...). A function counts as processor-picked when its
// member of the C library links copies named after it ("strlen-avx2.o") whose code is in a section
// of an instruction set.
std::vector<std::string> processorCopies(const std::vector<InputSection> &all,
                                         const std::vector<InputSection> &ran) {
    std::map<std::string, std::vector<const InputSection *>> copies;
    std::set<std::string> pickedByProcessor;
    for (const InputSection &section : all) {
        const auto [archive, member] = archiveMember(section.file);
        if (archive != "libc.a" || member.find('-') == std::string::npos) continue;
        copies[memberFunction(member)].push_back(&section);
        if (section.name != ".text") pickedByProcessor.insert(memberFunction(member));
    }
    std::set<std::string> used;
    for (const InputSection &section : ran) {
        const auto [archive, member] = archiveMember(section.file);
        if (archive == "libc.a" && pickedByProcessor.contains(memberFunction(member)))
            used.insert(memberFunction(member));
    }
    std::map<std::string, std::vector<std::string>> bySet;
    for (const std::string &function : used)
        for (const InputSection *section : copies[function])
            bySet[section->name].push_back(ruleFor(*section));
    std::vector<std::string> rules;
    for (const auto &[set, setRules] : bySet)
        rules.insert(rules.end(), setRules.begin(), setRules.end());
    return rules;
}

// The sections with their addresses less `lowest`: as offsets from the start of the program's file.
std::vector<InputSection> relativeTo(std::vector<InputSection> sections, std::uintptr_t lowest) {
    for (InputSection &section : sections)
        section.address -= lowest;
    return sections;
}

// The input sections that hold any of the offsets.
std::vector<InputSection> sectionsRun(const std::vector<InputSection> &all,
                                      const std::set<std::uintptr_t> &ran) {
    std::vector<InputSection> hit;
    auto offset = ran.begin();
    for (const InputSection &section : all) {
        offset = std::lower_bound(offset, ran.end(), section.address);
        if (offset != ran.end() && *offset < section.address + section.size) hit.push_back(section);
    }
    return hit;
}

// The rules that gather the sections a session ran, in the link's order, then every processor's copies
// of the string functions among them; each rule once.
std::vector<std::string> layoutRules(const std::vector<InputSection> &all,
                                     const std::vector<InputSection> &run) {
    std::vector<std::string> rules;
    for (const InputSection &section : run)
        rules.push_back(ruleFor(section));
    for (std::string &rule : processorCopies(all, run))
        rules.push_back(std::move(rule));
    std::vector<std::string> unique;
    std::set<std::string> seen;
    for (std::string &rule : rules)
        if (seen.insert(rule).second) unique.push_back(std::move(rule));
    return unique;
}

// The rule that picks the read-only data (constant tables, texts) of the file `section` came from: the
// data a function reads is mostly its own file's.
std::string dataRuleFor(const InputSection &section) {
    const auto [archive, member] = archiveMember(section.file);
    const std::string name = std::filesystem::path(section.file).filename().string();
    // The whole-program step's files are named afresh at each link: all of them.
    const std::string file = !archive.empty()              ? archive + ":" + member
                             : name.ends_with(".ltrans.o") ? ".ltrans.o"
                                                           : name;
    return "*" + file + "(.rodata .rodata.*)";
}

// The rule for one section of read-only data that a session read, by its file as dataRuleFor has it.
std::string readDataRuleFor(const InputSection &section) {
    const std::string fileRule = dataRuleFor(section);
    return fileRule.substr(0, fileRule.find('(')) + "(" + section.name + ")";
}

// The rules for the read-only data of the files whose code a session ran, then for the sections of
// read-only data it read elsewhere (the C library's character tables, say), each once.
std::vector<std::string> dataRules(const std::vector<InputSection> &run,
                                   const std::vector<InputSection> &read) {
    std::vector<std::string> rules;
    std::set<std::string> seen;
    for (const InputSection &section : run) {
        std::string rule = dataRuleFor(section);
        if (seen.insert(rule).second) rules.push_back(std::move(rule));
    }
    for (const InputSection &section : read) {
        std::string rule = readDataRuleFor(section);
        if (seen.insert(rule).second) rules.push_back(std::move(rule));
    }
    return rules;
}

// One output section of `rules`, placed before the output section `before`; `align` starts it on a page
// of its own (so that it starts a segment of its own kind).
std::string outputSection(const std::string &name, const std::vector<std::string> &rules,
                          const std::string &before, bool align) {
    std::string text =
        "SECTIONS\n{\n  " + name + (align ? " ALIGN(CONSTANT (MAXPAGESIZE))" : "") + " :\n  {\n";
    for (const std::string &rule : rules)
        text += "    " + rule + "\n";
    return text + "  }\n}\nINSERT BEFORE " + before + ";\n";
}

// The linker script: the session's code before the rest of the code, and the read-only data of the
// same files before the rest of the read-only data, on a page of its own so that it is not mapped
// executable with the code.
std::string script(const std::vector<std::string> &codeRules, const std::vector<std::string> &dataRules) {
    return "/* The code a session of phonesel runs, gathered at the front of its code so that a start maps\n"
           "   few pages of it, and the read-only data of the same files likewise. Written by\n"
           "   tools/make-code-layout.sh; write it afresh after a change that renames or adds much of what\n"
           "   a session runs. A rule that matches nothing does no harm. */\n" +
           outputSection(".text.session", codeRules, ".text", false) +
           outputSection(".rodata.session", dataRules, ".rodata", true);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 6) {
        std::fputs("Usage: phonesel-code-layout TRACER PHONESEL LINK_MAP SAMPLE_LIST OUTPUT_SCRIPT\n",
                   stderr);
        return 2;
    }
    try {
        const std::string tracer = std::filesystem::absolute(argv[1]).string();
        const std::string phonesel = std::filesystem::absolute(argv[2]).string();
        const FunctionEntries entries = functionEntries(phonesel);
        const std::vector<InputSection> all = relativeTo(readInputSections(argv[3], ".text"), entries.lowest);
        ScratchDir scratch;
        std::ostringstream entryList;
        for (const std::uintptr_t offset : entries.offsets)
            entryList << std::hex << offset << '\n';
        writeFile(scratch / "entries", entryList.str());
        const std::vector<Session> sessions = {{"xterm-256color", false, ""},
                                               {"linux", false, "300"},
                                               {"screen-256color", false, ""},
                                               {"xterm-256color", true, ""}};
        std::set<std::uintptr_t> ran;
        for (const Session &session : sessions) {
            std::printf("tracing a session on %s%s\n", session.term.c_str(),
                        session.enter ? " with Enter" : "");
            std::fflush(stdout);
            ran.merge(traceSession(tracer, phonesel, scratch / "entries", argv[4], session));
        }
        const std::vector<InputSection> run = sectionsRun(all, ran);
        const std::vector<std::string> rules = layoutRules(all, run);
        const std::vector<InputSection> data = readInputSections(argv[3], ".rodata");
        const std::vector<InputSection> dataRead =
            sectionsRun(relativeTo(data, entries.lowest), traceDataReads(phonesel, entries.start, argv[4]));
        writeFile(argv[5], script(rules, dataRules(run, dataRead)));
        std::uintptr_t bytes = 0;
        for (const InputSection &section : run)
            bytes += section.size;
        std::printf("%zu of %zu code sections ran (%zu KiB); %zu rules in %s\n", run.size(), all.size(),
                    static_cast<std::size_t>(bytes / 1024), rules.size(), argv[5]);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "phonesel-code-layout: %s\n", e.what());
        return 1;
    }
    return 0;
}
