// Numbered whole contents of the list file and the launch record for the kill and concurrency tests,
// each version of another length and other bytes, so that a mix or a cut of two is neither of them.
#pragma once

#include <string>

// Eight list lines of version `v`.
inline std::string listVersion(int v) {
    std::string list;
    for (int k = 1; k <= 8; ++k)
        list += "\"V" + std::to_string(v) + "-" + std::to_string(k) + "\",\"" +
                std::string(static_cast<std::size_t>(v % 7 * 11 + k), static_cast<char>('a' + v % 26)) +
                "\",\"T\",\"\"\r\n";
    return list;
}

// Version `v` of a list of `bytes` bytes (at least 300), less 100 for odd versions, so that saves
// over it alternately grow and shrink the file: entries 1 to 7 as listVersion has them, entry 8 with
// a prefix that fills the rest.
inline std::string sizedListVersion(int v, std::size_t bytes) {
    std::string list = listVersion(v);
    list.erase(list.rfind("\"V"));
    const std::string head = "\"V" + std::to_string(v) + "-8\",\"\",\"T\",\"";
    const std::size_t size = bytes - (v % 2 != 0 ? 100 : 0);
    return list + head + std::string(size - list.size() - head.size() - 3, static_cast<char>('a' + v % 26)) +
           "\"\r\n";
}

// The 72-byte launch record of version `v`.
inline std::string recordVersion(int v) {
    std::string number = std::to_string(v);
    return "0T" + number + std::string(37 - number.size(), ' ') + "1" + std::string(30, ' ') + "\r\n";
}
